// Plays the buffers the page pulls from the demo's mixer through the queue
// of sound-queue.js (added to this scope first). Tells the page how far it
// has got (and which of the mixer's frames it began the last block with, at
// what time of the context), and how loud its output was, with its first
// sound and then every 100 ms of output.
'use strict';

class NukechaseSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { loudnessStep, ratio } = options.processorOptions;
    this.queue = new NukechaseQueue(loudnessStep, ratio);
    this.port.onmessage = ({ data }) => {
      if (data.end)
        this.queue.ended = true;
      else if ('paused' in data)
        this.queue.paused = data.paused;
      else
        this.queue.push(data.left, data.right);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const time = currentTime, from = this.queue.consumed;
    this.queue.fill(out[0], out[1] || out[0]);
    // The first block with sound in it is told at once: the page waits for
    // it to know when the first frames of the demo are heard.
    const first = !this.told && this.queue.consumed > 0;
    if (this.queue.loudness.length || first) {
      this.told = true;
      const { consumed, starved } = this.queue;
      this.port.postMessage({ consumed, starved, from, time, loudness: this.queue.takeLoudness() });
    }
    return !this.queue.ended || !this.queue.empty();
  }
}

registerProcessor('nukechase-sound', NukechaseSound);

// Plays the buffers the page pulls from the demo's mixer through the queue
// of sound-queue.js (added to this scope first). Tells the page how far it
// has got and how loud its output was, every 100 ms of output.
'use strict';

class NukechaseSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.queue = new NukechaseQueue(options.processorOptions.loudnessStep);
    this.port.onmessage = ({ data }) => {
      if (data.end)
        this.queue.ended = true;
      else
        this.queue.push(data.left, data.right);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    this.queue.fill(out[0], out[1] || out[0]);
    if (this.queue.loudness.length) {
      const { consumed, starved } = this.queue;
      this.port.postMessage({ consumed, starved, loudness: this.queue.takeLoudness() });
    }
    return !this.queue.ended || this.queue.buffers.length > 0;
  }
}

registerProcessor('nukechase-sound', NukechaseSound);

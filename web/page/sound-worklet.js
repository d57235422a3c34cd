// The AudioWorklet's side of the worklet output (sound-outputs.js): plays
// the buffers the page pulls from the demo's mixer through the queue of
// sound-queue.js, which the page adds to this scope first and which leaves
// its class in a global here (Firefox's worklets take no import). Tells the
// page how far it has got (and which of the mixer's frames it began the
// last block with, at what second of the context), and how loud its output
// was, with its first sound and then every 100 ms of output.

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
    const contextSeconds = currentTime, fromFrame = this.queue.consumed;
    this.queue.fill(out[0], out[1] || out[0]);
    // The first block with sound in it is told at once: the page waits for
    // it to know when the first frames of the demo are heard.
    const first = !this.told && this.queue.consumed > 0;
    if (this.queue.loudness.length || first) {
      this.told = true;
      const { consumed, starved } = this.queue;
      this.port.postMessage({ consumed, starved, fromFrame, contextSeconds, loudness: this.queue.takeLoudness() });
    }
    return !this.queue.ended || !this.queue.empty();
  }
}

registerProcessor('nukechase-sound', NukechaseSound);

// Plays the buffers the page pulls from the demo's mixer, in order, each
// once. With nothing queued it plays silence and counts it as starved
// (until the demo has ended). Tells the page how far it has got and how
// loud its output was, every 100 ms of output.
'use strict';

class NukechaseSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.step = options.processorOptions.loudnessStep;
    this.queue = [];
    this.offset = 0;
    this.consumed = 0;
    this.starved = 0;
    this.started = false;
    this.ended = false;
    this.sum = 0;
    this.n = 0;
    this.loudness = [];
    this.port.onmessage = ({ data }) => {
      if (data.end) {
        this.ended = true;
      } else {
        this.queue.push(data);
        this.started = true;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    let i = 0;
    while (i < left.length && this.queue.length) {
      const { left: l, right: r } = this.queue[0];
      const n = Math.min(left.length - i, l.length - this.offset);
      left.set(l.subarray(this.offset, this.offset + n), i);
      right.set(r.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.consumed += n;
      if (this.offset === l.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < left.length) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.started && !this.ended)
        this.starved += left.length - i;
    }
    if (this.started) {
      for (let k = 0; k < left.length; k++) {
        this.sum += (left[k] * 32768) ** 2 + (right[k] * 32768) ** 2;
        if (++this.n === this.step) {
          this.loudness.push(Math.sqrt(this.sum / (2 * this.step)));
          this.sum = 0;
          this.n = 0;
          this.port.postMessage({ consumed: this.consumed, starved: this.starved, loudness: this.loudness });
          this.loudness = [];
        }
      }
    }
    return !this.ended || this.queue.length > 0;
  }
}

registerProcessor('nukechase-sound', NukechaseSound);

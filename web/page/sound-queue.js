// The queue of sound that both of the page's outputs play: the AudioWorklet
// (sound-worklet.js) and, where a browser has none, the ScriptProcessor in
// page.js. The mixer's buffers go in whole and come out in order, each
// once. A block with nothing left to play is silence, counted as starved
// from the first buffer until the demo has ended. The output's loudness
// (RMS on the 16-bit scale) is measured every `step` frames.
//
// A plain script that sets a global, so that the page loads it with a
// <script> element and the worklet's scope with addModule.
'use strict';

globalThis.NukechaseQueue = class {
  constructor(step) {
    this.step = step;
    this.buffers = [];     // [left, right] pairs not yet played
    this.offset = 0;       // frames of the first one already played
    this.consumed = 0;     // frames taken from the queue
    this.starved = 0;      // silent frames output while waiting for sound
    this.started = false;  // a buffer has come
    this.ended = false;    // no more will
    this.loudness = [];    // measured and not yet taken
    this.sum = 0;
    this.n = 0;
  }

  push(left, right) {
    this.buffers.push([left, right]);
    this.started = true;
  }

  // One block of output, as two channels of equal length. Returns how many
  // of its frames were counted as starved.
  fill(left, right) {
    let i = 0;
    while (i < left.length && this.buffers.length) {
      const [l, r] = this.buffers[0];
      const n = Math.min(left.length - i, l.length - this.offset);
      left.set(l.subarray(this.offset, this.offset + n), i);
      right.set(r.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.consumed += n;
      if (this.offset === l.length) {
        this.buffers.shift();
        this.offset = 0;
      }
    }
    let starved = 0;
    if (i < left.length) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.started && !this.ended)
        starved = left.length - i;
      this.starved += starved;
    }
    if (this.started) {
      for (let k = 0; k < left.length; k++) {
        this.sum += (left[k] * 32768) ** 2 + (right[k] * 32768) ** 2;
        if (++this.n === this.step) {
          this.loudness.push(Math.sqrt(this.sum / (2 * this.step)));
          this.sum = 0;
          this.n = 0;
        }
      }
    }
    return starved;
  }

  // The loudness measured since the last call.
  takeLoudness() {
    return this.loudness.splice(0);
  }
};

// The queue of sound that both of the page's outputs play: the AudioWorklet
// (sound-worklet.js) and, where a browser has none, the ScriptProcessor
// (sound-outputs.js). The mixer's buffers go in whole and come out in
// order, each once. A block with nothing left to play is silence, counted
// as starved from the first buffer until the demo has ended. A paused
// queue plays silence and takes nothing. The output's loudness (RMS on the
// 16-bit scale) is measured every `step` frames of output.
//
// The mixer runs at the program's rate (44100 frames a second); an output
// that runs at another rate (many phones run at 48000, and some browsers
// will not open a context at the mixer's rate) plays it resampled, `ratio`
// frames of the mixer to one of its own, between each two of the mixer's
// frames on a straight line: the pitch and the tempo are the mixer's. At
// the same rate the frames are copied as they are.
//
// A module that also sets a global: the worklet's scope adds it with
// addModule before the worklet, which finds the class there (Firefox's
// worklets take no import of one module from another).
export class SoundQueue {
  constructor(step, ratio = 1) {
    this.step = step;
    this.ratio = ratio;
    this.buffers = [];     // [left, right] pairs not yet played
    this.offset = 0;       // frames of the first one already played
    this.consumed = 0;     // frames taken from the queue
    this.starved = 0;      // silent frames output while waiting for sound
    this.started = false;  // a buffer has come
    this.ended = false;    // no more will
    this.paused = false;   // silent, taking nothing, counting nothing
    this.loudness = [];    // measured and not yet taken
    this.sum = 0;
    this.n = 0;
    // Resampling: the two frames of the mixer the output is between, and
    // how far between them (0 to 1).
    this.from = [0, 0];
    this.to = null;
    this.phase = 0;
  }

  push(left, right) {
    this.buffers.push([left, right]);
    this.started = true;
  }

  // The mixer's next frame as [left, right], or null if none has come.
  take() {
    if (!this.buffers.length)
      return null;
    const [l, r] = this.buffers[0];
    const frame = [l[this.offset], r[this.offset]];
    this.consumed++;
    if (++this.offset === l.length) {
      this.buffers.shift();
      this.offset = 0;
    }
    return frame;
  }

  // Output frames from `i` on, resampled; returns where it stopped (short
  // of the end when the queue ran dry).
  resample(left, right, i) {
    if (!this.to && !(this.to = this.take()))
      return i;
    for (; i < left.length; i++) {
      while (this.phase >= 1) {
        const next = this.take();
        if (!next)
          return i;
        this.from = this.to;
        this.to = next;
        this.phase -= 1;
      }
      left[i] = this.from[0] + (this.to[0] - this.from[0]) * this.phase;
      right[i] = this.from[1] + (this.to[1] - this.from[1]) * this.phase;
      this.phase += this.ratio;
    }
    return i;
  }

  // One block of output, as two channels of equal length. Returns how many
  // of its frames were counted as starved.
  fill(left, right) {
    if (this.paused) {
      left.fill(0);
      right.fill(0);
      return 0;
    }
    let i = 0;
    if (this.ratio !== 1) {
      i = this.resample(left, right, 0);
    } else {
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

  // Nothing left to play.
  empty() {
    return this.buffers.length === 0;
  }

  // The loudness measured since the last call.
  takeLoudness() {
    return this.loudness.splice(0);
  }
}

globalThis.NukechaseQueue = SoundQueue;

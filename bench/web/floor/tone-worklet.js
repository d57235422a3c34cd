// A quiet 440 Hz tone in both channels, for as long as the page plays.
'use strict';

class FloorTone extends AudioWorkletProcessor {
  constructor() {
    super();
    this.phase = 0;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const step = 2 * Math.PI * 440 / sampleRate;
    for (let i = 0; i < left.length; i++) {
      left[i] = 0.1 * Math.sin(this.phase);
      this.phase += step;
    }
    this.phase %= 2 * Math.PI;
    if (right)
      right.set(left);
    return true;
  }
}

registerProcessor('floor-tone', FloorTone);

// When the sound output takes and plays the sound of a moment of the audio
// context's time. Browsers move the context's clock (currentTime) a block
// of output at a time, as they make it: Chromium in a few milliseconds,
// Firefox over a sound server with a long period (85 or 170 ms here) in as
// large steps, the clock then standing still while the block plays. Read
// against the page's clock, currentTime is a saw-tooth; its lowest points,
// read just after a step, are when the output made the sound (a read late
// by a busy page only raises a point), and the lowest of the last two
// seconds is taken. The output's latency is added for when it is heard:
// outputLatency where the browser tells it, else what getOutputTimestamp
// implies. While the context is not running its clock stands still: the
// record starts again when it runs.
//
// Times on the page's clock (performance.now) are in milliseconds, the
// context's in seconds, as each clock counts them; the names say which.

const WINDOW_MS = 2000;    // how far back the lowest point is looked for
const SETTLED_MS = 400;    // long enough to see two of the longest steps

export class OutputClock {
  // `context`: the audio context, or anything with its state, currentTime,
  // outputLatency, baseLatency and getOutputTimestamp; `nowMs`: the page's
  // clock.
  constructor(context, nowMs = () => performance.now()) {
    this.context = context;
    this.nowMs = nowMs;
    this.lows = [];        // [page ms read, page ms less context ms], rising: a sliding minimum
    this.firstMs = null;   // when the record began
  }

  // The context stopped or went on: what was seen before says nothing of
  // what comes.
  reset() {
    this.lows = [];
    this.firstMs = null;
  }

  // One reading of the context's clock; the more often, the sooner a step
  // is seen.
  sample() {
    const now = this.nowMs();
    if (this.context.state !== 'running') {
      this.reset();
      return;
    }
    const offset = now - this.context.currentTime * 1000;
    while (this.lows.length && this.lows[this.lows.length - 1][1] >= offset)
      this.lows.pop();
    this.lows.push([now, offset]);
    while (now - this.lows[0][0] > WINDOW_MS)
      this.lows.shift();
    if (this.firstMs === null)
      this.firstMs = now;
  }

  // Running, and seen at least once: a first guess, off by up to one of
  // the browser's steps until it has seen a few.
  ready() {
    return this.firstMs !== null && this.context.state === 'running';
  }

  // Seen for long enough to be sure of.
  settled() {
    return this.ready() && this.nowMs() - this.firstMs >= SETTLED_MS;
  }

  // How far the output has got in making sound, in the context's seconds,
  // moving on smoothly between the browser's steps.
  madeSeconds() {
    return Math.max(this.context.currentTime, (this.nowMs() - this.lows[0][1]) / 1000);
  }

  // The page's time (ms) at which the output made the sound of the
  // context's second `contextSeconds`.
  madeAtMs(contextSeconds) {
    return contextSeconds * 1000 + this.lows[0][1];
  }

  // From making a sound to its reaching the viewer, in ms.
  latencyMs() {
    const ctx = this.context;
    if (ctx.outputLatency > 0)
      return ctx.outputLatency * 1000;
    const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : {};
    if (stamp.performanceTime > 0)
      return Math.max(0, (ctx.currentTime - stamp.contextTime) * 1000 - (this.nowMs() - stamp.performanceTime));
    return (ctx.baseLatency || 0) * 1000;
  }

  // The page's time (ms) at which the viewer hears the context's second
  // `contextSeconds`.
  heardAtMs(contextSeconds) {
    return this.madeAtMs(contextSeconds) + this.latencyMs();
  }
}

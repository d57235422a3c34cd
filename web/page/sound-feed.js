// What the mixer mixes, pulled a buffer at a time while the page keeps a
// lead of queued sound, and handed to the run's output (sound-outputs.js).
// Nothing is repeated: a buffer is pulled once and played once. The lead
// grows to cover the longest the page has gone between two feeds (a slow
// phone's CPU makes the program's frames late, and with them its sleeps):
// the pictures then wait longer for their sound, and a late one is dropped,
// while the sound goes on. If the output runs dry all the same (the page's
// thread held up for longer than the lead) it is silent until sound
// arrives, the lead grows by a buffer, and the demo's clock waits as long
// as the silence lasted.
//
// Frames are the mixer's, counted from the first one pulled, unless a name
// says they are the output's.
import { NoOutput } from './sound-outputs.js';
import { TRACING, syncLine } from './state-lines.js';

// The lead a run starts with: 279 ms. Its first second is the page's
// busiest (the program's code for each new scene compiled as it is first
// run), and on a slow phone the page is held up for a quarter of a second
// then, before the lead has seen how late its feeds come.
const FIRST_LEAD_BUFFERS = 12;
const MOST_LEAD_BUFFERS = 16;   // the most it grows to: 372 ms
const SPARE_BUFFERS = 1;        // the lead's room beyond the longest wait between two feeds
// Pulled beyond the lead when it is topped up: one, so that the mixer is
// pulled at most sleeps, a buffer or two at a time, and where a sound
// lands stays close to the moment of the frame that started it (see
// pictureFrame).
const TOP_UP_BUFFERS = 1;
const MOST_FED_BUFFERS = MOST_LEAD_BUFFERS + TOP_UP_BUFFERS;   // the most pulled at once
const PICTURE_BEFORE_LEAD_BUFFERS = 0.5;   // a picture goes up this much sooner than the lead (pictureFrame)
const CLOCK_SLACK_MS = 8;       // the demo's clock may stray this far from the sound's
const CLOCK_CHECKS = 3;         // reports of the distance weighed together

export class SoundFeed {
  constructor(output, instance) {
    this.output = output;
    this.instance = instance;   // the number of the run, for the lines it writes
    this.program = null;        // the instance of the program being fed, while it plays
    this.queued = 0;            // frames handed to the output
    this.bufferFrames = 0;      // frames in one of the mixer's buffers
    this.lead = 0;              // frames kept queued ahead of the output
    this.loudness = [];         // RMS of the output, 16-bit scale, every 100 ms
    this.ended = false;
    this.paused = false;
    this.isHeld = false;
    this.fedAtMs = null;        // the page's time of the last feed while the demo ran on
    this.distanceMs = undefined;
    this.recentMs = [];
  }

  // The demo is held, for whatever reason: the wait until the next feed
  // is not the page's.
  get held() { return this.isHeld; }
  set held(held) {
    this.isHeld = held;
    this.fedAtMs = null;
  }

  // The lead covers the longest wait between two feeds, and a buffer more.
  measureWait(mixerRate) {
    const nowMs = performance.now();
    if (this.fedAtMs !== null) {
      const waited = (nowMs - this.fedAtMs) * mixerRate / 1000;
      const wanted = (Math.ceil(waited / this.bufferFrames) + SPARE_BUFFERS) * this.bufferFrames;
      this.lead = Math.min(MOST_LEAD_BUFFERS * this.bufferFrames, Math.max(this.lead, wanted));
    }
    this.fedAtMs = nowMs;
  }

  // What the tests read of a run (window.nukechase.sound).
  get kind() { return this.output.kind; }
  get context() { return this.output.context; }
  get consumed() { return this.output.consumed; }
  get starved() { return this.output.starved; }

  // The page's time (ms) at which the viewer hears the mixer's frame
  // `frame` (see ContextOutput).
  frameHeardAtMs(frame) { return this.output.frameHeardAtMs(frame); }

  // The moment, as a frame of the mixer, of a picture the demo draws now:
  // the demo's moment placed on the sound's timeline, continuously. The
  // demo's clock is kept with the output (keepClock), so now on it is
  // what the output is making now (its last report moved on smoothly by
  // its clock), and a picture is shown the lead later, less half a
  // buffer. So the pictures' moments move on with the demo's clock, each
  // its own, 33 ms apart: not the next buffer to be pulled, which stays
  // put while the demo draws a few. A sound the demo starts with a frame
  // lands in the next buffer pulled, between a little under the lead and
  // a buffer or two past it ahead of the output (the queue runs down
  // between sleeps and is topped up past the lead): heard from about 20 ms
  // before its picture to about 60 ms after. Before the output's first
  // report, the sound's first frame.
  pictureFrame() {
    const made = this.output.madeFrames();
    return made === null ? this.queued : made + this.lead - PICTURE_BEFORE_LEAD_BUFFERS * this.bufferFrames;
  }

  // Tops the output's queue up to the lead with the mixer's next buffers,
  // mixed one after another into the program's memory and handed on in
  // one. The program asks for it at every sleep of the demo, 30 times a
  // second: the lead is three or four such sleeps.
  feed() {
    const program = this.program;
    if (!program || !this.output.takesSound() || this.ended || this.paused)
      return;
    const mixerRate = program.soundRate();
    if (!mixerRate)
      return;
    if (!this.output.started()) {
      this.bufferFrames = program.soundBufferFrames();
      this.lead = FIRST_LEAD_BUFFERS * this.bufferFrames;
      this.output.start(mixerRate, (report) => this.reported(report));
    }
    this.output.sample();
    this.measureWait(mixerRate);
    const ahead = this.queued - this.output.playedFrames();
    if (ahead >= this.lead)
      return;
    // An output that has run dry (ahead below 0) gets no more than the most.
    const wanted = Math.min(Math.ceil((this.lead - ahead) / this.bufferFrames) + TOP_UP_BUFFERS, MOST_FED_BUFFERS);
    const mixed = program.mix(wanted);
    if (!mixed)
      return;
    // Counted before the push: the worklet's output hands the buffers over.
    this.queued += mixed[0].length;
    this.output.push(...mixed);
  }

  // After each report of the output: starved output grows the lead.
  reported({ contextSeconds, starvedMore, loudness }) {
    if (starvedMore)
      this.lead = Math.min(MOST_LEAD_BUFFERS * this.bufferFrames, this.lead + this.bufferFrames);
    this.loudness.push(...loudness);
    this.trace(contextSeconds);
    this.keepClock(contextSeconds);
  }

  // The demo's clock (ms) when the output took the sound of the context's
  // second `contextSeconds`.
  clockAtMs(contextSeconds) {
    return this.program.clockMs() - (performance.now() - this.output.clock.madeAtMs(contextSeconds));
  }

  // Whether the demo's clock can be weighed against the sound now.
  steady() {
    return this.program && !this.paused && !this.held && this.output.settled();
  }

  // The demo's clock kept with the sound: the distance between the two (the
  // clock when the output played the mixer's frame `consumed`, less that
  // frame's time) as it was first measured. Starved output (the page held
  // up longer than the lead), a freeze the page was not told of, or an
  // output clock a little off the page's move it; the clock is then set
  // back or on by as much.
  keepClock(contextSeconds) {
    if (!this.steady())
      return;
    const distanceMs = this.clockAtMs(contextSeconds) - this.consumed * 1000 / this.output.mixerRate;
    if (this.distanceMs === undefined) {
      this.distanceMs = distanceMs;
      this.recentMs = [];
      return;
    }
    // The middle one of the last three: one report read late (the page's
    // thread held up, the context's time not yet brought up to date) moves
    // nothing.
    this.recentMs.push(distanceMs - this.distanceMs);
    if (this.recentMs.length > CLOCK_CHECKS)
      this.recentMs.shift();
    const offMs = [...this.recentMs].sort((a, b) => a - b)[this.recentMs.length >> 1];
    if (this.recentMs.length === CLOCK_CHECKS && Math.abs(offMs) > CLOCK_SLACK_MS) {
      this.program.clockAheadMs(offMs);
      this.recentMs = [];
    }
  }

  // With ?trace: the demo's clock when the output played the mixer's frame
  // `consumed`, at the context's second `contextSeconds`.
  trace(contextSeconds) {
    if (!TRACING || !this.steady())
      return;
    syncLine({ clockMs: this.clockAtMs(contextSeconds), consumed: this.consumed, starved: this.starved,
               contextSeconds, rate: this.output.rate, instance: this.instance });
  }

  // The output stops taking sound (the demo is held) or goes on.
  pause(paused) {
    if (paused === this.paused)
      return;
    this.paused = paused;
    this.fedAtMs = null;
    this.output.pause(paused);
  }

  end() {
    this.ended = true;
    this.program = null;
    this.output.end();
  }

  // No sound for the rest of the run.
  silence() {
    this.output.stop();
    this.output = new NoOutput();
    if (this.program)
      this.program.silent();
  }

  stop() { this.output.stop(); }
}

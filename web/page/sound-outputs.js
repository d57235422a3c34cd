// Where the mixer's sound goes: one of three outputs, chosen once for a run
// behind one interface, on the audio context of audio-context.js:
//  - 'worklet': an AudioWorklet plays the queue (sound-queue.js) on the
//    browser's audio thread (sound-worklet.js);
//  - 'script-processor': where there is no AudioWorklet (a page not served
//    from a secure origin), a ScriptProcessor plays the queue on the
//    page's thread;
//  - 'none': no context could be made, or the viewer chose no sound.
// An output takes the mixer's buffers (push), plays each once, and reports
// how far it has got: the mixer's frame it began a block with at a second
// of the context (its anchor), the frames it took, the frames it played
// as silence waiting for sound (starved, in its own frames), and its
// loudness every 100 ms.
import { OutputClock } from './output-clock.js';
import { SoundQueue } from './sound-queue.js';

const LOUDNESS_EVERY_S = 0.1;
const SCRIPT_PROCESSOR_FRAMES = 1024;   // a block of the ScriptProcessor's
const CHANNELS = 2;

// The output for a run: the worklet where its modules are in, else the
// ScriptProcessor, and none without a context.
export function chooseOutput(context, hasWorklet) {
  if (!context)
    return new NoOutput();
  return hasWorklet ? new WorkletOutput(context) : new ScriptProcessorOutput(context);
}

// No sound: everything pushed counts as played at once, and there is no
// timing to tell.
export class NoOutput {
  constructor() {
    this.kind = 'none';
    this.context = null;
    this.consumed = 0;
    this.starved = 0;
  }

  takesSound() { return false; }
  started() { return false; }
  running() { return true; }
  sample() {}
  start() {}
  push() {}
  pause() {}
  end() {}
  stop() {}
  suspend() {}
  contextChanged() {}
  settled() { return false; }
  madeFrames() { return null; }
  frameHeardAtMs() { return null; }
}

// What the two outputs of an audio context share: the clock of the
// output, and what the output last reported.
class ContextOutput {
  constructor(context) {
    this.context = context;
    this.rate = context.sampleRate;   // the output's frames a second
    this.clock = new OutputClock(context);
    this.node = null;
    this.anchor = null;      // { frame, seconds }: the mixer's frame the output played at the context's second
    this.consumed = 0;       // the mixer's frames the output took
    this.starved = 0;        // the output's silent frames while it waited for sound
    this.paused = false;
  }

  takesSound() { return true; }
  started() { return this.node !== null; }
  running() { return this.context.state === 'running'; }
  sample() { this.clock.sample(); }
  // The context stopped or went on: its clock is read anew.
  contextChanged() { this.clock.reset(); }
  settled() { return this.clock.settled(); }

  // From the mixer's first buffer on: `mixerRate` its frames a second;
  // `report` told after each report of the output.
  start(mixerRate, report) {
    this.mixerRate = mixerRate;
    this.ratio = mixerRate / this.rate;   // the mixer's frames to one of the output's
    this.report = report;
    this.connect(Math.round(this.rate * LOUDNESS_EVERY_S));
    this.node.connect(this.context.destination);
    this.startSeconds = this.context.currentTime;
  }

  reported({ fromFrame, contextSeconds, consumed, starved, loudness }) {
    this.clock.sample();
    this.anchor = { frame: fromFrame, seconds: contextSeconds };
    this.consumed = consumed;
    const starvedMore = starved > this.starved;
    this.starved = starved;
    this.report({ contextSeconds, starvedMore, loudness });
  }

  // The mixer's frame the output is making now, moving on smoothly between
  // its reports; null before its first.
  madeFrames() {
    if (!this.anchor || !this.clock.ready())
      return null;
    return this.anchor.frame + (this.clock.madeSeconds() - this.anchor.seconds) * this.mixerRate;
  }

  // The page's time (ms) at which the viewer hears the mixer's frame
  // `frame`; Infinity while the output plays and has not yet told its
  // timing (it soon will); null where it has none to tell.
  frameHeardAtMs(frame) {
    if (this.paused || !this.node)
      return null;
    if (!this.anchor || !this.clock.ready())
      return Infinity;
    return this.clock.heardAtMs(this.anchor.seconds + (frame - this.anchor.frame) / this.mixerRate);
  }

  // Away, the page suspends the context itself.
  suspend() {
    if (this.context.state === 'running')
      this.context.suspend().catch(() => {});
  }

  // The run is over: the node let go, and what listens to it (a port
  // listened to stays open, and with it the node and the run's output,
  // one more for each run).
  stop() {
    if (this.node) {
      this.node.disconnect();
      this.unlisten();
    }
    this.node = null;
  }
}

class WorkletOutput extends ContextOutput {
  constructor(context) {
    super(context);
    this.kind = 'worklet';
  }

  connect(loudnessStep) {
    this.node = new AudioWorkletNode(this.context, 'nukechase-sound', {
      numberOfInputs: 0, outputChannelCount: [CHANNELS],
      processorOptions: { loudnessStep, ratio: this.ratio },
    });
    this.node.port.onmessage = ({ data }) => this.reported(data);
    if (this.paused)
      this.node.port.postMessage({ paused: true });
  }

  // The mixer's frames played by now. The worklet's count arrives late:
  // the output's clock says what it has taken since its last report. Read
  // smoothly, not in the browser's steps, so that the queue is topped up a
  // buffer at a time, each frame of the demo with a moment of the sound of
  // its own: not a few frames at a time, shown together.
  playedFrames() {
    const made = this.madeFrames();
    const played = made !== null ? made
      : ((this.context.currentTime - this.startSeconds) * this.rate - this.starved) * this.ratio;
    return Math.max(this.consumed, played);
  }

  unlisten() {
    this.node.port.onmessage = null;
    this.node.port.close();
  }

  // The buffers are handed over, not copied.
  push(left, right) { this.node.port.postMessage({ left, right }, [left.buffer, right.buffer]); }
  end() {
    if (this.node)
      this.node.port.postMessage({ end: true });
  }

  // The output stops taking sound (the demo is held) or goes on.
  pause(paused) {
    this.paused = paused;
    if (this.node)
      this.node.port.postMessage({ paused });
  }
}

class ScriptProcessorOutput extends ContextOutput {
  constructor(context) {
    super(context);
    this.kind = 'script-processor';
    this.queue = null;
  }

  connect(loudnessStep) {
    this.queue = new SoundQueue(loudnessStep, this.ratio);
    this.queue.paused = this.paused;
    this.node = this.context.createScriptProcessor(SCRIPT_PROCESSOR_FRAMES, 0, CHANNELS);
    this.node.onaudioprocess = (e) => this.fillBlock(e.outputBuffer, e.playbackTime);
  }

  // One block of output from the queue, played from the context's second
  // `contextSeconds`.
  fillBlock(out, contextSeconds) {
    const fromFrame = this.queue.consumed;
    this.queue.fill(out.getChannelData(0), out.getChannelData(1));
    const { consumed, starved } = this.queue;
    this.reported({ fromFrame, contextSeconds, consumed, starved, loudness: this.queue.takeLoudness() });
  }

  unlisten() { this.node.onaudioprocess = null; }
  playedFrames() { return this.consumed; }
  push(left, right) { this.queue.push(left, right); }
  end() {
    if (this.queue)
      this.queue.ended = true;
  }

  pause(paused) {
    this.paused = paused;
    if (this.queue)
      this.queue.paused = paused;
  }
}

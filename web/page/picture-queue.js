// The demo's frames, each shown when the sound of its moment is heard.
// The mixer is pulled ahead of what is heard (the queue's lead, then the
// output's latency): a sound the demo starts with a frame is mixed into
// the next buffer pulled, and heard that much after the frame is drawn.
// So each frame waits for the output to play the mixer's frame that was
// next to be pulled when it was drawn: the impact's picture and its bang
// arrive together. From the first frame on, frames wait for the output to
// tell its timing (its first report); without sound a frame is shown at
// once. At most two-thirds of a second of frames wait (a sound server with
// a long period: lead and latency near half a second); the images are kept
// for use again, so a browser with a short latency holds only the few it
// needs.
import { timingLine } from './state-lines.js';

const MOST_WAITING = 20;
const TIMING_POLL_MS = 10;   // how often to look for the output's first report
const EARLY_MS = 1;          // a frame due this soon is shown now
export const PICTURE_WIDTH = 800, PICTURE_HEIGHT = 600;

export class PictureQueue {
  // `feed`: the run's sound feed; `screen`: what puts an image up
  // (draw(image), newImage(w, h)); `instance`: the number of the run.
  constructor(feed, screen, instance) {
    this.feed = feed;
    this.screen = screen;
    this.instance = instance;
    this.waiting = [];    // {image, frame, starts}, oldest first; frame: the mixer's next when drawn
    this.free = [];
    this.starts = [];     // sounds started since the last frame: {channel, frame}
    this.timer = 0;
    this.timing = [];     // sounds whose frame is shown: {channel, frame, shownMs}
  }

  soundStarted(channel) {
    this.starts.push({ channel, frame: this.feed.queued });
  }

  // A frame the program drew: `rgba` its bytes, w × h pixels.
  add(rgba, w, h) {
    if (w !== PICTURE_WIDTH || h !== PICTURE_HEIGHT)
      return;
    const image = this.free.pop() || this.screen.newImage(w, h);
    image.data.set(rgba);
    this.waiting.push({ image, frame: this.feed.queued, starts: this.starts.splice(0) });
    // The first frame starts the output, so that it waits for its sound too.
    if (!this.feed.output.started())
      this.feed.feed();
    this.showDue();
  }

  put(picture) {
    this.screen.draw(picture.image);
    const shownMs = performance.now();
    for (const start of picture.starts)
      this.timing.push({ ...start, shownMs });
    this.free.push(picture.image);
    this.tellTiming();
  }

  // Shows every frame whose moment is heard now, and waits for the next.
  showDue() {
    clearTimeout(this.timer);
    while (this.waiting.length) {
      const dueMs = this.feed.frameHeardAtMs(this.waiting[0].frame);
      if (dueMs !== null && dueMs > performance.now() + EARLY_MS && this.waiting.length <= MOST_WAITING) {
        this.timer = setTimeout(() => this.showDue(), dueMs === Infinity ? TIMING_POLL_MS : dueMs - performance.now());
        break;
      }
      this.put(this.waiting.shift());
    }
  }

  flush() {
    clearTimeout(this.timer);
    while (this.waiting.length)
      this.put(this.waiting.shift());
  }

  // For each sound started with a frame: when the frame was put on the
  // canvas and when its first frame is heard, once the output can tell.
  tellTiming() {
    this.timing = this.timing.filter((t) => {
      const heardMs = this.feed.frameHeardAtMs(t.frame);
      if (heardMs === null || heardMs === Infinity)
        return this.feed.kind !== 'none';
      timingLine({ instance: this.instance, channel: t.channel, shownMs: t.shownMs, heardMs });
      return false;
    });
  }
}

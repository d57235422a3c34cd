// The demo's frames, each put up in a display frame of its own at its own
// moment: when the sound of that moment is heard. The mixer is pulled ahead
// of what is heard (the queue's lead, then the output's latency), so a
// picture waits for the output to play the moment it was drawn at, mapped
// onto the sound's timeline (SoundFeed.pictureFrame): the impact's picture
// and its bang arrive together, and the pictures, drawn 33 ms apart, go up
// 33 ms apart. Each display frame (requestAnimationFrame) puts up the
// newest picture due by then; an older one still waiting is late, and is
// dropped rather than put up in the same display frame, where nobody
// would see it. From the first frame on, pictures wait for the output to
// tell its timing (its first report); without sound a picture goes up in
// the next display frame. At most two-thirds of a second of pictures wait
// (a sound server with a long period: lead and latency near half a
// second); the images are kept for use again, so a browser with a short
// latency holds only the few it needs.
import { timingLine } from './state-lines.js';

const MOST_WAITING = 20;
// A picture goes up in the display frame nearest its moment: a display
// frame begins (requestAnimationFrame) and is seen about one display
// frame (at 60 a second) later; a picture due within half of one from then
// is due now.
const DISPLAY_FRAME_MS = 1000 / 60;
const DUE_WITHIN_MS = DISPLAY_FRAME_MS * 1.5;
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
    this.displayFrame = 0;   // the display frame asked for, if any
    this.dropped = 0;        // pictures late and not put up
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
    this.waiting.push({ image, frame: this.feed.pictureFrame(), starts: this.starts.splice(0) });
    // The first frame starts the output, so that it waits for its sound too.
    if (!this.feed.output.started())
      this.feed.feed();
    // Too many waiting: the oldest goes up now, early, one for each new one.
    if (this.waiting.length > MOST_WAITING)
      this.put(this.waiting.shift());
    this.nextDisplayFrame();
  }

  nextDisplayFrame() {
    if (!this.displayFrame && this.waiting.length)
      this.displayFrame = requestAnimationFrame(() => {
        this.displayFrame = 0;
        this.showDue();
        this.nextDisplayFrame();
      });
  }

  // Puts up the newest picture due by this display frame; the older ones
  // due are late, and dropped.
  showDue() {
    let due = null;
    const by = performance.now() + DUE_WITHIN_MS;
    while (this.waiting.length) {
      const dueMs = this.feed.frameHeardAtMs(this.waiting[0].frame);
      if (dueMs !== null && dueMs > by)
        break;
      if (due)
        this.drop(due, this.waiting[0]);
      due = this.waiting.shift();
    }
    if (due)
      this.put(due);
  }

  // A picture not put up: the sounds started with it go with `next`.
  drop(picture, next) {
    this.dropped++;
    next.starts.unshift(...picture.starts);
    this.free.push(picture.image);
  }

  put(picture) {
    this.screen.draw(picture.image);
    const shownMs = performance.now();
    for (const start of picture.starts)
      this.timing.push({ ...start, shownMs });
    this.free.push(picture.image);
    this.tellTiming();
  }

  // The run has ended: its last picture goes up, and stays.
  flush() {
    cancelAnimationFrame(this.displayFrame);
    this.displayFrame = 0;
    const last = this.waiting.pop();
    for (const picture of this.waiting.splice(0))
      this.drop(picture, last);
    if (last)
      this.put(last);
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

// An instance of the program made before the viewer's gesture, as soon as
// the program and the data are in: its files written and its start-up done
// (the pictures decoded, the sounds loaded, a second and more on a slow
// phone), then held at its first frame, its clock standing still. A tap
// then has the first picture up at once: it goes up as the tap is handled,
// and stays while the sound starts, with which the demo then moves on. What the instance tells the page
// before a run takes it (its first picture, a sound started, a line on
// stderr, its end) is kept, and told to the run in the same order.
import { runProgram } from './program.js';

export class InstanceAhead {
  // `prepared`: prepareProgram's.
  constructor(prepared) {
    this.on = null;       // the run's handlers (runProgram's `on`), once it takes the instance
    this.kept = [];       // [name, args] told before that
    // Resolves once its first picture is drawn (or it has ended): a tap
    // then needs no more than a run's own start.
    this.ready = new Promise((resolve) => { this.isReady = resolve; });
    const tell = (name) => (...args) => this.tell(name, args);
    this.made = runProgram(prepared, {
      started: (program, module) => {
        if (!this.on)
          program.hold(true);
        this.tell('started', [program, module]);
      },
      // The picture's bytes are the program's memory, drawn over by the
      // next frame: kept as a copy.
      show: (rgba, w, h) => this.tell('show', [this.on ? rgba : rgba.slice(), w, h]),
      soundStarted: tell('soundStarted'),
      feedSound: () => this.on && this.on.feedSound(),
      ended: tell('ended'),
      error: tell('error'),
    }).catch((e) => this.tell('ended', [1, `nukechase: couldn't start: ${e.message || e}`]));
  }

  tell(name, args) {
    if (name === 'show' || name === 'ended')
      this.isReady();
    if (this.on)
      this.on[name](...args);
    else
      this.kept.push([name, args]);
  }

  // The first picture it drew, if it has, before a run took it: [rgba, w, h].
  firstPicture() {
    const shown = this.kept.find(([name]) => name === 'show');
    return shown ? shown[1] : null;
  }

  // A run takes the instance: `on` as runProgram's. Resolves once it has
  // been made (or could not be).
  take(on) {
    this.on = on;
    for (const [name, args] of this.kept.splice(0))
      on[name](...args);
    return this.made;
  }
}

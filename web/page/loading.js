// Getting the demo ready: the program and the data fetched (download.js),
// the progress bar kept up to date while they come, then an instance of
// the program made ahead of the viewer's gesture (ahead.js). Asked again
// after a failure, it tries the server again.
import { prepareProgram } from './program.js';
import { InstanceAhead } from './ahead.js';
import { Download } from './download.js';
import { keepForOffline } from './offline.js';

export class Loading {
  // `bar`: the progress bar (progress.js); `on`: showing() whether the bar
  // is wanted now, changed() after it moved, ready() once all is in and the
  // instance made ahead is at its first picture, and failed(error).
  constructor(bar, on) {
    this.bar = bar;
    this.on = on;
    this.prepared = null;   // the program and the data (prepareProgram's), once asked for
    this.ahead = null;      // the instance made ahead, until a run takes it
    this.kept = false;      // the service worker asked to keep the page
  }

  start() {
    const download = new Download((progress) => {
      if (this.on.showing()) {
        this.bar.set(progress);
        this.on.changed();
      }
    });
    this.bar.set(download.progress());
    const prepared = this.prepared = prepareProgram(download);
    prepared.then((parts) => {
      if (prepared !== this.prepared)
        return;
      const ahead = this.ahead = new InstanceAhead(parts);
      this.bar.hide();
      this.on.changed();
      ahead.ready.then(() => this.on.ready());
      if (!this.kept)
        keepForOffline();
      this.kept = true;
    }, (e) => {
      this.bar.hide();
      this.on.failed(e);
    });
    return prepared;
  }

  // After a failure: everything fetched again.
  forget() {
    this.prepared = this.ahead = null;
  }

  // Whether the program and the data have been asked for.
  started() { return this.prepared !== null; }

  // The program and the data, once in.
  ready() { return this.prepared || this.start(); }

  // An instance of the program for a run: the one made ahead, or a new one.
  instance(parts) {
    const made = this.ahead || new InstanceAhead(parts);
    this.ahead = null;
    return made;
  }
}

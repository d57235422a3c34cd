// The audio context: made once, in the handler of a gesture (where the
// browser lets sound start), at the rate asked for where the browser
// allows, and resumed from a gesture where the browser has paused it. The
// worklet's modules (sound-queue.js, then sound-worklet.js) are added to it
// as it is made, from copies fetched while the page loads (no wait on the
// network after the gesture); sound-outputs.js plays through it.

const WORKLET_MODULES = ['sound-queue.js', 'sound-worklet.js'];

// The audio context, made (once) or resumed from a gesture's handler,
// where the browser lets sound start; `changed` is told of each change of
// its state.
export class AudioContextKeeper {
  constructor(askedRate, changed) {
    this.askedRate = askedRate;
    this.changed = changed;
    this.context = null;
    this.workletReady = Promise.resolve(false);   // whether the worklet's modules are in
    this.copies = {};    // the worklet's modules as blob: URLs, once fetched
  }

  // The worklet's modules fetched ahead of the gesture. Where a copy is not
  // in by then (or is refused) the module is added from its address.
  fetchWorklet() {
    for (const name of WORKLET_MODULES)
      fetch(new URL(name, import.meta.url).href).then((r) => (r.ok ? r.blob() : null)).then((blob) => {
        if (blob)
          this.copies[name] = URL.createObjectURL(new Blob([blob], { type: 'text/javascript' }));
      }, () => {});
  }

  // Null where no context can be made: the demo then plays without sound.
  open() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
      return null;
    if (this.context && this.context.state === 'closed')
      this.context = null;
    if (!this.context) {
      try {
        try {
          this.context = new Context({ sampleRate: this.askedRate, latencyHint: 'interactive' });
        } catch (e) {
          this.context = new Context();
        }
      } catch (e) {
        console.warn(`nukechase: no sound: ${e.message}`);
        this.context = null;
        return null;
      }
      const context = this.context;
      context.onstatechange = () => this.changed();
      const fromAddress = (name) => context.audioWorklet.addModule(new URL(name, import.meta.url).href);
      const add = (name) => (this.copies[name]
        ? context.audioWorklet.addModule(this.copies[name]).catch(() => fromAddress(name)) : fromAddress(name));
      const [queue, worklet] = WORKLET_MODULES;
      this.workletReady = context.audioWorklet
        ? add(queue).then(() => add(worklet)).then(() => true, () => false)
        : Promise.resolve(false);
    }
    this.resume();
    return this.context;
  }

  resume() {
    const context = this.context;
    if (context && context.state !== 'running' && context.state !== 'closed') {
      const resumed = context.resume();
      if (resumed && resumed.catch)
        resumed.catch(() => {});
    }
  }
}

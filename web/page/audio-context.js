// The audio context: made once, in the handler of a gesture (where the
// browser lets sound start), at the rate asked for where the browser
// allows, and resumed from a gesture where the browser has paused it. The
// worklet's modules (sound-queue.js, then sound-worklet.js) are added to it
// as it is made; sound-outputs.js plays through it.

// The audio context, made (once) or resumed from a gesture's handler,
// where the browser lets sound start; `changed` is told of each change of
// its state.
export class AudioContextKeeper {
  constructor(askedRate, changed) {
    this.askedRate = askedRate;
    this.changed = changed;
    this.context = null;
    this.workletReady = Promise.resolve(false);   // whether the worklet's modules are in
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
      const add = (name) => context.audioWorklet.addModule(new URL(name, import.meta.url).href);
      this.workletReady = context.audioWorklet
        ? add('sound-queue.js').then(() => add('sound-worklet.js')).then(() => true, () => false)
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

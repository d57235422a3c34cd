// The page around the demo: gets the program and the data ready, starts a
// fresh instance of the program on a click or a key (browsers allow sound
// only after one), shows its frames in the canvas, plays what its mixer
// mixes through Web Audio, and says when it has ended or why it cannot start.
//
// What the page knows of a run is in window.nukechase (its state, the
// demo's error line, the sound's loudness): the tests read it.
'use strict';

(() => {
  const RATE = 44100;          // the demo's mixer rate
  const BUFFER = 1024;         // frames the mixer makes at a time
  const FIRST_LEAD = 4 * BUFFER, MOST_LEAD = 8 * BUFFER;
  const LOUDNESS_STEP = RATE / 10;  // the output's loudness every 100 ms

  const canvas = document.getElementById('screen');
  const screen2d = canvas.getContext('2d');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  const button = document.getElementById('play');

  const status = window.nukechase = {
    state: 'preparing',   // preparing, ready, loading, playing, ended, failed
    error: '',            // the line that says why it could not start or stopped
    exitStatus: null,
    plays: 0,
    sound: null,          // of the latest run: see Sound
  };

  function show(text, { error = false, action = '' } = {}) {
    overlay.hidden = false;
    message.textContent = text;
    message.classList.toggle('error', error);
    button.hidden = !action;
    button.textContent = action;
  }

  function fail(text) {
    status.state = 'failed';
    status.error = text;
    show(text, { error: true, action: 'Try again' });
  }

  // The program, compiled once, and the bytes of every data file there is;
  // a file the server does not have is left out, and the demo says which.
  async function prepare() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function')
      throw new Error('This browser cannot run WebAssembly, which nukechase needs.');
    if (typeof createNukechase !== 'function')
      throw new Error('nukechase: couldn\'t load nukechase.js');
    const get = async (url) => {
      const response = await fetch(url, { cache: 'no-cache' });
      if (!response.ok)
        throw new Error(`nukechase: couldn't load ${url}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    };
    const [wasm, list] = await Promise.all([
      get('nukechase.wasm').then((bytes) => WebAssembly.compile(bytes)),
      get('data-files.txt').then((bytes) => new TextDecoder().decode(bytes)),
    ]);
    const names = list.split('\n').map((line) => line.trim()).filter((line) => line);
    const files = await Promise.all(names.map(async (name) => {
      try {
        return [name, new Uint8Array(await get(name))];
      } catch (e) {
        console.warn(e.message);
        return [name, null];
      }
    }));
    return { wasm, files: files.filter(([, bytes]) => bytes) };
  }

  // What the mixer mixes, pulled a buffer at a time while the page keeps a
  // lead of queued sound: an AudioWorklet plays the queue, or where there is
  // none (pages not served from a secure origin) a ScriptProcessor. Nothing
  // is repeated: a buffer is pulled once and played once; if the queue runs
  // dry (the page's thread held up for longer than the lead) the output is
  // silent until sound arrives and the lead grows by a buffer.
  let context = null;
  let workletReady = null;

  function audioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
      return null;
    if (!context) {
      try {
        context = new Context({ sampleRate: RATE, latencyHint: 'interactive' });
      } catch (e) {
        context = new Context();
      }
      workletReady = context.audioWorklet
        ? context.audioWorklet.addModule('sound-queue.js')
          .then(() => context.audioWorklet.addModule('sound-worklet.js'))
          .then(() => true, () => false)
        : Promise.resolve(false);
    }
    context.resume();
    return context;
  }

  class Sound {
    constructor(ctx, useWorklet) {
      this.context = ctx;
      this.kind = !ctx ? 'none' : useWorklet ? 'worklet' : 'script-processor';
      this.module = null;
      this.queued = 0;         // frames handed to the output
      this.consumed = 0;       // frames the output took from its queue
      this.starved = 0;        // silent frames output while waiting for sound
      this.lead = FIRST_LEAD;
      this.base = null;        // context time of the first buffer
      this.loudness = [];      // RMS of the output, 16-bit scale, every 100 ms
      this.node = null;
      this.queue = null;       // ScriptProcessor: the queue it plays
      this.ended = false;
    }

    start() {
      if (this.kind === 'worklet') {
        this.node = new AudioWorkletNode(this.context, 'nukechase-sound', {
          numberOfInputs: 0, outputChannelCount: [2],
          processorOptions: { loudnessStep: LOUDNESS_STEP },
        });
        this.node.port.onmessage = ({ data }) => {
          this.consumed = data.consumed;
          if (data.starved > this.starved)
            this.lead = Math.min(MOST_LEAD, this.lead + BUFFER);
          this.starved = data.starved;
          this.loudness.push(...data.loudness);
        };
      } else {
        this.queue = new NukechaseQueue(LOUDNESS_STEP);
        this.node = this.context.createScriptProcessor(BUFFER, 0, 2);
        this.node.onaudioprocess = (e) => this.play(e.outputBuffer);
      }
      this.node.connect(this.context.destination);
      this.base = this.context.currentTime;
    }

    // ScriptProcessor: one block of output from the queue.
    play(out) {
      if (this.queue.fill(out.getChannelData(0), out.getChannelData(1)))
        this.lead = Math.min(MOST_LEAD, this.lead + BUFFER);
      this.consumed = this.queue.consumed;
      this.starved = this.queue.starved;
      this.loudness.push(...this.queue.takeLoudness());
    }

    // Frames queued and not yet played.
    ahead() {
      if (this.kind === 'worklet') {
        // The worklet's count arrives late: the context's clock says what
        // it has taken since.
        const played = (this.context.currentTime - this.base) * this.context.sampleRate - this.starved;
        return this.queued - Math.max(this.consumed, played);
      }
      return this.queued - this.consumed;
    }

    // Tops the queue up to the lead with the mixer's next buffers.
    feed() {
      const m = this.module;
      if (!m || this.kind === 'none' || this.ended || !m._nukechase_web_sound_rate())
        return;
      if (!this.node)
        this.start();
      if (!this.buffers)
        this.buffers = m._malloc(BUFFER * 4 * 2);
      while (this.ahead() < this.lead) {
        const got = m._nukechase_web_sound(this.buffers, this.buffers + BUFFER * 4, BUFFER);
        if (!got)
          break;
        const at = this.buffers / 4;
        const left = m.HEAPF32.slice(at, at + got), right = m.HEAPF32.slice(at + BUFFER, at + BUFFER + got);
        if (this.kind === 'worklet')
          this.node.port.postMessage({ left, right }, [left.buffer, right.buffer]);
        else
          this.queue.push(left, right);
        this.queued += got;
      }
    }

    end() {
      this.ended = true;
      this.module = null;
      if (this.node && this.kind === 'worklet')
        this.node.port.postMessage({ end: true });
      else if (this.queue)
        this.queue.ended = true;
    }

    stop() {
      if (this.node)
        this.node.disconnect();
      this.node = null;
    }
  }

  let prepared = null;
  let feeder = null;

  async function play() {
    if (status.state === 'loading' || status.state === 'playing')
      return;
    if (status.state === 'failed')
      prepared = null;  // try the server again
    status.state = 'loading';
    status.error = '';
    status.exitStatus = null;
    show('Loading\u2026');
    const ctx = audioContext();
    if (status.sound)
      status.sound.stop();
    let parts, useWorklet;
    try {
      prepared = prepared || prepare();
      [parts, useWorklet] = await Promise.all([prepared, workletReady || false]);
    } catch (e) {
      fail(e.message);
      return;
    }
    const sound = status.sound = new Sound(ctx, useWorklet);
    const errors = [];
    let module = null;
    const finish = (code, why) => {
      if (status.state !== 'playing' && status.state !== 'loading')
        return;
      clearInterval(feeder);
      sound.end();
      status.exitStatus = code;
      if (code === 0) {
        status.state = 'ended';
        show('The demo has ended.', { action: 'Play again' });
      } else {
        fail(why || errors[errors.length - 1] || `nukechase stopped with status ${code}`);
      }
    };
    const image = screen2d.createImageData(800, 600);
    status.plays++;
    try {
      await createNukechase({
        print: (line) => console.log(line),
        printErr: (line) => {
          console.error(line);
          errors.push(line);
        },
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(parts.wasm, imports).then((instance) => done(instance),
            (e) => finish(1, `nukechase: couldn't start: ${e.message}`));
          return {};
        },
        preRun: [(m) => {
          module = m;
          m.FS.mkdir('/data');
          for (const [name, bytes] of parts.files)
            m.FS.writeFile('/' + name, bytes);
          status.state = 'playing';
          overlay.hidden = true;
          sound.module = m;
          feeder = setInterval(() => sound.feed(), 10);
        }],
        nukechaseShow: (pointer, w, h) => {
          if (w !== image.width || h !== image.height)
            return;
          image.data.set(module.HEAPU8.subarray(pointer, pointer + w * h * 4));
          screen2d.putImageData(image, 0, 0);
        },
        nukechaseFeedSound: () => sound.feed(),
        nukechaseEnded: (code) => finish(code),
        onAbort: (what) => finish(1, `nukechase stopped: ${what}`),
      });
    } catch (e) {
      finish(1, `nukechase: couldn't start: ${e.message || e}`);
    }
  }

  // The keys the demo knows: Escape ends it. Others are passed on as SDL's.
  const SDL_KEYS = { Escape: 27, Enter: 13, ' ': 32, Backspace: 8, Tab: 9 };
  function sdlKey(e) {
    if (e.key in SDL_KEYS)
      return SDL_KEYS[e.key];
    if (e.key.length === 1 && /[a-z0-9]/i.test(e.key))
      return e.key.toLowerCase().charCodeAt(0);
    return 0;
  }
  function key(e, down) {
    if (status.state === 'playing') {
      const sym = sdlKey(e);
      if (sym && !e.repeat && status.sound && status.sound.module)
        status.sound.module._nukechase_web_key(down ? 1 : 0, sym);
      if (sym)
        e.preventDefault();
    } else if (down && !e.repeat && (status.state === 'ready' || status.state === 'ended')) {
      e.preventDefault();
      play();
    }
  }
  addEventListener('keydown', (e) => key(e, true));
  addEventListener('keyup', (e) => key(e, false));
  overlay.addEventListener('click', () => {
    if (status.state !== 'preparing')
      play();
  });

  prepared = prepare();
  prepared.then(() => {
    status.state = 'ready';
    show('Click or press a key to play. Escape ends it.', { action: 'Play' });
  }, (e) => fail(e.message));
})();

// The page around the demo: gets the program and the data ready, starts a
// fresh instance of the program on a gesture the browser lets start sound
// (a click or tap on Play, Enter or Space), shows its frames in the canvas,
// plays what its mixer mixes through Web Audio, holds the demo while nobody
// can see or hear it, and says when it has ended or why it cannot start.
//
// Each change of what the page shows or plays is one console line,
// "nukechase-state {json}": its state, the instance of the program, the
// audio context's state and rate, why the demo is held, whether the
// controls show, the canvas's size. With "?trace" in the address the page
// also logs "nukechase-sync {json}" ten times a second while it plays: the
// demo's clock against what the sound output has played. The tests follow
// these lines, which grant the page nothing.
'use strict';

(() => {
  const RATE = 44100;          // the demo's mixer rate
  const BUFFER = 1024;         // frames the mixer makes at a time
  const FIRST_LEAD = 4 * BUFFER, MOST_LEAD = 8 * BUFFER;
  const TOP_UP = 3;            // buffers beyond the lead
  const ROOM = MOST_LEAD + TOP_UP * BUFFER;   // the most frames fed at once
  const CONTROLS_MS = 3000;    // the control bar stays this long after a touch
  const ASK_RESUME_MS = 600;   // a context not running this long after a gesture: say so
  const NOTICE_MS = 6000;
  const CLOCK_SLACK_MS = 8;    // the demo's clock may stray this far from the sound's
  const TRACE = new URLSearchParams(location.search).has('trace');

  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), overlay = $('overlay'), message = $('message');
  const button = $('play'), silentButton = $('silent');
  const controls = $('controls'), stopButton = $('stop'), fullButton = $('fullscreen');
  const notice = $('notice');
  const screen2d = canvas.getContext('2d');

  const status = window.nukechase = {
    state: 'preparing',   // preparing, ready, loading, playing, ended, failed
    error: '',            // the line that says why it could not start or stopped
    exitStatus: null,
    plays: 0,             // instances of the program made
    sound: null,          // of the latest run: see Sound
    held: '',             // why the demo is held: hidden, frozen, sound
  };

  let context = null;
  let workletReady = null;
  let running = null;     // the module of the instance that plays
  let frozen = false;

  let lastLine = '';
  function report() {
    const s = status.sound;
    const line = JSON.stringify({
      state: status.state, instance: status.plays, exitStatus: status.exitStatus, error: status.error,
      context: context ? context.state : 'none', rate: context ? context.sampleRate : 0,
      sound: s ? s.kind : '', held: status.held,
      message: overlay.hidden ? '' : message.textContent, notice: notice.hidden ? '' : notice.textContent,
      controls: !controls.hidden, fullscreen: !!fullscreenElement(),
      canvas: [parseFloat(canvas.style.width) || 800, parseFloat(canvas.style.height) || 600],
      sharp: canvas.classList.contains('sharp'),
    });
    if (line !== lastLine) {
      lastLine = line;
      console.info('nukechase-state ' + line);
    }
  }

  function setState(state) {
    status.state = state;
    report();
  }

  function show(text, { error = false, action = '', silent = false } = {}) {
    overlay.hidden = false;
    message.textContent = text;
    message.classList.toggle('error', error);
    button.hidden = !action;
    button.textContent = action;
    silentButton.hidden = !silent;
    hideControls();
    report();
  }

  function hideOverlay() {
    overlay.hidden = true;
    report();
  }

  function say(text) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(say.timer);
    say.timer = setTimeout(() => {
      notice.hidden = true;
      report();
    }, NOTICE_MS);
    report();
  }

  function fail(text) {
    status.error = text;
    status.state = 'failed';
    show(text, { error: true, action: 'Try again' });
  }

  // The picture as large as the stage allows, its shape kept, sized in
  // whole device pixels. Where that is a whole multiple of 800x600 (or one
  // is within 5 % of it) every pixel of the demo is a sharp square of
  // device pixels. Anywhere else, the browser's smooth scaling: a sharp
  // picture at a scale of, say, 1.46 gives some of the demo's pixels one
  // device pixel more than their neighbours, which shows as uneven stripes
  // in the chase's interlaced background and a trail of uneven dots; the
  // smooth scaling spreads the difference evenly over every pixel.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const width = stage.clientWidth * dpr, height = stage.clientHeight * dpr;
    let scale = Math.min(width / 800, height / 600);
    const whole = Math.floor(scale);
    const sharp = whole >= 1 && whole / scale >= 0.95;
    if (sharp)
      scale = whole;
    canvas.style.width = `${Math.round(800 * scale) / dpr}px`;
    canvas.style.height = `${Math.round(600 * scale) / dpr}px`;
    canvas.classList.toggle('sharp', sharp);
    report();
  }
  addEventListener('resize', fit);
  fit();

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
      get('nukechase.wasm').then((bytes) => WebAssembly.compile(bytes).catch((e) => {
        // A browser from before 2021 knows no bulk memory operations.
        throw new Error('This browser cannot run nukechase\'s WebAssembly (it needs Chrome 75, Firefox 79, ' +
                        `Safari 15 or later): ${e.message}`);
      })),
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

  // The audio context, made (once) or resumed. Called straight from a
  // gesture's handler, where the browser lets sound start. Null where no
  // context can be made: the demo then plays without sound.
  function audioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
      return null;
    if (context && context.state === 'closed')
      context = null;
    if (!context) {
      try {
        try {
          context = new Context({ sampleRate: RATE, latencyHint: 'interactive' });
        } catch (e) {
          context = new Context();
        }
      } catch (e) {
        console.warn(`nukechase: no sound: ${e.message}`);
        context = null;
        return null;
      }
      context.onstatechange = () => {
        if (status.sound && status.sound.clock)
          status.sound.clock.reset();
        report();
        hold();
      };
      workletReady = context.audioWorklet
        ? context.audioWorklet.addModule('sound-queue.js')
          .then(() => context.audioWorklet.addModule('sound-worklet.js'))
          .then(() => true, () => false)
        : Promise.resolve(false);
    }
    resumeContext();
    return context;
  }

  function resumeContext() {
    if (context && context.state !== 'running' && context.state !== 'closed') {
      const resumed = context.resume();
      if (resumed && resumed.catch)
        resumed.catch(() => {});
    }
  }

  // When the output takes and plays the sound of a moment of the context's
  // time. Browsers move the context's clock (currentTime) a block of output
  // at a time, as they make it: Chromium in a few milliseconds, Firefox over
  // a sound server with a long period (85 or 170 ms here) in as large steps,
  // the clock then standing still while the block plays. Read against the
  // page's clock, currentTime is a saw-tooth; its lowest points, read just
  // after a step, are when the output made the sound (a read late by a busy
  // page only raises a point), and the lowest of the last two seconds is
  // taken. The output's latency is added for when it is heard: outputLatency
  // where the browser tells it, else what getOutputTimestamp implies.
  // While the context is not running its clock stands still: the record
  // starts again when it runs.
  const CLOCK_WINDOW_MS = 2000;
  const CLOCK_SETTLED_MS = 400;   // long enough to see two of the longest steps
  class OutputClock {
    constructor(ctx) {
      this.context = ctx;
      this.lows = [];       // [time read, page's clock less the context's], rising: a sliding minimum
      this.first = null;    // when the record began
    }

    // The context stopped or went on: what was seen before says nothing of
    // what comes.
    reset() {
      this.lows = [];
      this.first = null;
    }

    sample() {
      const ctx = this.context;
      const now = performance.now();
      if (ctx.state !== 'running') {
        this.reset();
        return;
      }
      const offset = now - ctx.currentTime * 1000;
      while (this.lows.length && this.lows[this.lows.length - 1][1] >= offset)
        this.lows.pop();
      this.lows.push([now, offset]);
      while (now - this.lows[0][0] > CLOCK_WINDOW_MS)
        this.lows.shift();
      if (this.first === null)
        this.first = now;
    }

    // Running, and seen at least once: a first guess, off by up to one of
    // the browser's steps until it has seen a few.
    ready() {
      return this.first !== null && this.context.state === 'running';
    }

    // Seen for long enough to be sure of.
    settled() {
      return this.ready() && performance.now() - this.first >= CLOCK_SETTLED_MS;
    }

    // How far the output has got in making sound, in the context's time,
    // moving on smoothly between the browser's steps.
    position() {
      return Math.max(this.context.currentTime, (performance.now() - this.lows[0][1]) / 1000);
    }

    // The page's time at which the output made the sound of the context's `time`.
    renderedAt(time) {
      return time * 1000 + this.lows[0][1];
    }

    latency() {
      const ctx = this.context;
      if (ctx.outputLatency > 0)
        return ctx.outputLatency * 1000;
      const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : {};
      if (stamp.performanceTime > 0)
        return Math.max(0, (ctx.currentTime - stamp.contextTime) * 1000 - (performance.now() - stamp.performanceTime));
      return (ctx.baseLatency || 0) * 1000;
    }

    heardAt(time) {
      return this.renderedAt(time) + this.latency();
    }
  }

  // What the mixer mixes, pulled a buffer at a time while the page keeps a
  // lead of queued sound: an AudioWorklet plays the queue, or where there is
  // none (pages not served from a secure origin) a ScriptProcessor. Nothing
  // is repeated: a buffer is pulled once and played once; if the queue runs
  // dry (the page's thread held up for longer than the lead) the output is
  // silent until sound arrives, the lead grows by a buffer, and the demo's
  // clock waits as long as the silence lasted.
  class Sound {
    constructor(ctx, useWorklet) {
      this.context = ctx;
      this.kind = !ctx ? 'none' : useWorklet ? 'worklet' : 'script-processor';
      this.rate = ctx ? ctx.sampleRate : RATE;
      this.ratio = RATE / this.rate;   // the mixer's frames to one of the output's
      this.module = null;
      this.queued = 0;         // frames handed to the output
      this.consumed = 0;       // frames the output took from its queue
      this.starved = 0;        // silent frames output while waiting for sound (the output's frames)
      this.lead = FIRST_LEAD;
      this.base = null;        // context time of the first buffer
      this.loudness = [];      // RMS of the output, 16-bit scale, every 100 ms
      this.node = null;
      this.queue = null;       // ScriptProcessor: the queue it plays
      this.ended = false;
      this.paused = false;
      this.anchor = null;      // the mixer's frame `frame` was played at the context's `time`
      this.clock = ctx ? new OutputClock(ctx) : null;
    }

    // The time (performance.now's) at which the output plays the mixer's
    // frame `frame`; Infinity while the output plays and has not yet told
    // its timing (it soon will); null where it has none to tell.
    heardAt(frame) {
      if (this.kind === 'none' || this.paused || !this.node)
        return null;
      if (!this.anchor || !this.clock.ready())
        return Infinity;
      return this.clock.heardAt(this.anchor.time + (frame - this.anchor.frame) / RATE);
    }

    start() {
      const step = Math.round(this.rate / 10);
      if (this.kind === 'worklet') {
        this.node = new AudioWorkletNode(this.context, 'nukechase-sound', {
          numberOfInputs: 0, outputChannelCount: [2],
          processorOptions: { loudnessStep: step, ratio: this.ratio },
        });
        this.node.port.onmessage = ({ data }) => {
          this.clock.sample();
          this.anchor = { frame: data.from, time: data.time };
          this.consumed = data.consumed;
          this.heard(data.starved);
          this.loudness.push(...data.loudness);
          this.trace(data.time);
          this.keepClock(data.time);
        };
        if (this.paused)
          this.node.port.postMessage({ paused: true });
      } else {
        this.queue = new NukechaseQueue(step, this.ratio);
        this.queue.paused = this.paused;
        this.node = this.context.createScriptProcessor(BUFFER, 0, 2);
        this.node.onaudioprocess = (e) => this.play(e.outputBuffer, e.playbackTime);
      }
      this.node.connect(this.context.destination);
      this.base = this.context.currentTime;
    }

    // The output's count of starved frames: the lead grows.
    heard(starved) {
      if (starved > this.starved)
        this.lead = Math.min(MOST_LEAD, this.lead + BUFFER);
      this.starved = starved;
    }

    // The demo's clock kept with the sound: the distance between the two
    // (the clock when the output played the mixer's frame `consumed`, at the
    // context's `time`, less that frame's time) as it was first measured.
    // Starved output (the page held up longer than the lead), a freeze the
    // page was not told of, or an output clock a little off the page's move
    // it; the clock is then set back or on by as much.
    keepClock(time) {
      if (!this.module || this.paused || status.held || !this.clock.settled())
        return;
      const clock = this.clockAt(time);
      const distance = clock - this.consumed * 1000 / RATE;
      if (this.distance === undefined) {
        this.distance = distance;
        this.recent = [];
        return;
      }
      // The middle one of the last three: one report read late (the page's
      // thread held up, the context's time not yet brought up to date) moves
      // nothing.
      this.recent.push(distance - this.distance);
      if (this.recent.length > 3)
        this.recent.shift();
      const off = [...this.recent].sort((a, b) => a - b)[this.recent.length >> 1];
      if (this.recent.length === 3 && Math.abs(off) > CLOCK_SLACK_MS) {
        this.module._nukechase_web_clock_ahead(off);
        this.recent = [];
      }
    }

    // The demo's clock when the output took the sound of the context's `time`.
    clockAt(time) {
      return this.module._nukechase_web_clock() - (performance.now() - this.clock.renderedAt(time));
    }

    // ScriptProcessor: one block of output from the queue.
    play(out, time) {
      this.clock.sample();
      this.anchor = { frame: this.queue.consumed, time };
      this.queue.fill(out.getChannelData(0), out.getChannelData(1));
      this.consumed = this.queue.consumed;
      this.heard(this.queue.starved);
      this.loudness.push(...this.queue.takeLoudness());
      this.trace(time);
      this.keepClock(time);
    }

    // With ?trace: the demo's clock when the output played the mixer's
    // frame `consumed`, at the context's `time`.
    trace(time) {
      if (!TRACE || !this.module || this.paused || status.held || !this.clock.settled())
        return;
      const clock = this.clockAt(time);
      console.info('nukechase-sync ' + JSON.stringify({
        clock: Math.round(clock * 10) / 10, consumed: this.consumed, starved: this.starved,
        time: Math.round(time * 1e4) / 1e4, rate: this.rate, instance: status.plays,
      }));
    }

    // The output stops taking sound (the demo is held) or goes on.
    pause(paused) {
      if (paused === this.paused)
        return;
      this.paused = paused;
      if (this.node && this.kind === 'worklet')
        this.node.port.postMessage({ paused });
      else if (this.queue)
        this.queue.paused = paused;
    }

    // Frames queued and not yet played.
    ahead() {
      if (this.kind === 'worklet') {
        // The worklet's count arrives late: the output's clock says what
        // it has taken since its last report. Read smoothly, not in the
        // browser's steps, so that the queue is topped up a buffer at a
        // time, each frame of the demo with a moment of the sound of its
        // own: not a few frames at a time, shown together.
        const played = this.anchor && this.clock.ready()
          ? this.anchor.frame + (this.clock.position() - this.anchor.time) * RATE
          : ((this.context.currentTime - this.base) * this.rate - this.starved) * this.ratio;
        return this.queued - Math.max(this.consumed, played);
      }
      return this.queued - this.consumed;
    }

    // Tops the queue up to the lead with the mixer's next buffers, mixed
    // one after another into the program's memory and handed on in one.
    // The host calls it at every sleep of the demo, 30 times a second:
    // the lead is three such sleeps.
    feed() {
      const m = this.module;
      if (!m || this.kind === 'none' || this.ended || this.paused || !m._nukechase_web_sound_rate())
        return;
      if (!this.node)
        this.start();
      this.clock.sample();
      const ahead = this.ahead();
      if (ahead >= this.lead)
        return;
      // An output that has run dry (ahead below 0) gets no more than the room.
      const wanted = Math.min(Math.ceil((this.lead - ahead) / BUFFER) + TOP_UP, ROOM / BUFFER);
      if (!this.buffers)
        this.buffers = m._malloc(ROOM * 4 * 2);
      let got = 0;
      for (let i = 0; i < wanted; i++) {
        const n = m._nukechase_web_sound(this.buffers + got * 4, this.buffers + (ROOM + got) * 4, BUFFER);
        if (!n)
          break;
        got += n;
      }
      if (!got)
        return;
      const at = this.buffers / 4;
      const left = m.HEAPF32.slice(at, at + got), right = m.HEAPF32.slice(at + ROOM, at + ROOM + got);
      if (this.kind === 'worklet')
        this.node.port.postMessage({ left, right }, [left.buffer, right.buffer]);
      else
        this.queue.push(left, right);
      this.queued += got;
    }

    end() {
      this.ended = true;
      this.module = null;
      if (this.node && this.kind === 'worklet')
        this.node.port.postMessage({ end: true });
      else if (this.queue)
        this.queue.ended = true;
    }

    // No sound for the rest of the run.
    silence() {
      this.stop();
      this.kind = 'none';
      if (this.module)
        this.module._nukechase_web_silent(1);
    }

    stop() {
      if (this.node)
        this.node.disconnect();
      this.node = null;
    }
  }

  // The demo is held while the page is out of sight or frozen, or while
  // its sound cannot play (the browser suspended or interrupted the
  // context: a call, a locked screen, or no gesture it counts yet). The
  // clock and the sound stop together and go on together.
  let askTimer = 0;
  function hold() {
    const sound = status.sound;
    if (status.state !== 'playing' || !running || !sound) {
      status.held = '';
      return;
    }
    const away = document.visibilityState === 'hidden' || frozen;
    const reasons = [];
    if (document.visibilityState === 'hidden')
      reasons.push('hidden');
    if (frozen)
      reasons.push('frozen');
    if (sound.kind !== 'none' && sound.context.state !== 'running')
      reasons.push('sound');
    status.held = reasons.join(',');
    running._nukechase_web_hold(reasons.length ? 1 : 0);
    // Away, the page suspends the context itself, which takes a moment: the
    // output stops taking sound at once. A context that is not running
    // takes none anyway, and its output must be ready to go on the moment
    // it runs again: a pause lifted only when the page hears of it would
    // play silence first and put the sound behind.
    sound.pause(away);
    if (away) {
      if (sound.kind !== 'none' && sound.context.state === 'running')
        sound.context.suspend().catch(() => {});
    } else if (reasons.includes('sound')) {
      resumeContext();
      // Where the browser wants a gesture first, ask for one.
      clearTimeout(askTimer);
      askTimer = setTimeout(() => {
        if (status.state === 'playing' && status.held === 'sound')
          show('The browser has paused the sound. Tap or press Enter to go on.',
               { action: 'Go on', silent: true });
      }, ASK_RESUME_MS);
    } else if (!overlay.hidden && status.state === 'playing') {
      hideOverlay();
    }
    report();
  }
  document.addEventListener('visibilitychange', hold);
  document.addEventListener('freeze', () => {
    frozen = true;
    hold();
  });
  document.addEventListener('resume', () => {
    frozen = false;
    hold();
  });

  // The demo's frames, each shown when the sound of its moment is heard.
  // The mixer is pulled ahead of what is heard (the queue's lead, then the
  // output's latency): a sound the demo starts with a frame is mixed into
  // the next buffer pulled, and heard that much after the frame is drawn.
  // So each frame waits for the output to play the mixer's frame that was
  // next to be pulled when it was drawn: the impact's picture and its bang
  // arrive together. From the first frame on, frames wait for the output
  // to tell its timing (its first report); without sound a frame is shown
  // at once. At most two-thirds of a second of
  // frames wait (a sound server with a long period: lead and latency near
  // half a second); the images are kept for use again, so a browser with
  // a short latency holds only the few it needs.
  const MOST_WAITING = 20;
  const TIMING_POLL_MS = 10;   // how often to look for the output's first report
  class Pictures {
    constructor(sound) {
      this.sound = sound;
      this.waiting = [];    // {image, frame, starts}, oldest first
      this.free = [];
      this.starts = [];     // sounds started since the last frame
      this.timer = 0;
      this.timing = [];     // sounds whose frame is shown: {channel, frame, shown}
    }

    soundStarted(channel) {
      this.starts.push({ channel, frame: this.sound.queued });
    }

    add(rgba, w, h) {
      if (w !== 800 || h !== 600)
        return;
      const image = this.free.pop() || screen2d.createImageData(w, h);
      image.data.set(rgba);
      this.waiting.push({ image, frame: this.sound.queued, starts: this.starts.splice(0) });
      // The first frame starts the output, so that it waits for its sound too.
      if (!this.sound.node)
        this.sound.feed();
      this.showDue();
    }

    put(picture) {
      screen2d.putImageData(picture.image, 0, 0);
      const shown = performance.now();
      for (const start of picture.starts)
        this.timing.push({ ...start, shown });
      this.free.push(picture.image);
      this.tellTiming();
    }

    // Shows every frame whose moment is heard now, and waits for the next.
    showDue() {
      clearTimeout(this.timer);
      while (this.waiting.length) {
        const due = this.sound.heardAt(this.waiting[0].frame);
        if (due !== null && due > performance.now() + 1 && this.waiting.length <= MOST_WAITING) {
          this.timer = setTimeout(() => this.showDue(), due === Infinity ? TIMING_POLL_MS : due - performance.now());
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
    // canvas and when its first sample is heard.
    tellTiming() {
      this.timing = this.timing.filter((t) => {
        const heard = this.sound.heardAt(t.frame);
        if (heard === null || heard === Infinity)
          return this.sound.kind !== 'none';
        console.info('nukechase-av ' + JSON.stringify({
          instance: status.plays, channel: t.channel, shown: Math.round(t.shown * 10) / 10,
          heard: Math.round(heard * 10) / 10, offset: Math.round((heard - t.shown) * 10) / 10,
        }));
        return false;
      });
    }
  }

  let prepared = null;
  const collected = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry((instance) => console.info('nukechase-collected ' + JSON.stringify({ instance })))
    : null;

  // Called from a gesture's handler: the context is made or resumed before
  // anything else, while the browser still counts the gesture.
  async function play() {
    if (status.state === 'loading' || status.state === 'playing')
      return;
    const ctx = audioContext();
    if (status.state === 'failed')
      prepared = null;  // try the server again
    status.error = '';
    status.exitStatus = null;
    status.held = '';
    setState('loading');
    show('Loading\u2026');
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
      clearTimeout(askTimer);
      pictures.flush();
      sound.end();
      running = null;
      status.held = '';
      status.exitStatus = code;
      if (code === 0) {
        status.state = 'ended';
        show('The demo has ended.', { action: 'Play again' });
      } else {
        fail(why || errors[errors.length - 1] || `nukechase stopped with status ${code}`);
      }
    };
    const pictures = new Pictures(sound);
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
          status.plays++;
          if (collected)
            collected.register(m, status.plays);
          running = m;
          sound.module = m;
          status.state = 'playing';
          overlay.hidden = true;
          if (sound.kind === 'none') {
            m._nukechase_web_silent(1);
            say('No sound: this browser could not start audio. The demo plays silently.');
          }
          hold();
          report();
        }],
        nukechaseShow: (pointer, w, h) => pictures.add(module.HEAPU8.subarray(pointer, pointer + w * h * 4), w, h),
        nukechaseSoundStarted: (channel) => pictures.soundStarted(channel),
        nukechaseFeedSound: () => sound.feed(),
        nukechaseEnded: (code) => finish(code),
        onAbort: (what) => finish(1, `nukechase stopped: ${what}`),
      });
    } catch (e) {
      finish(1, `nukechase: couldn't start: ${e.message || e}`);
    }
  }

  // Play and Go on: what the overlay's button does now. Go on is a gesture
  // that resumes a context the browser paused.
  function act() {
    if (status.state === 'playing') {
      if (status.held === 'sound')
        resumeContext();
    } else if (status.state !== 'preparing' && status.state !== 'loading') {
      play();
    }
  }
  button.addEventListener('click', (e) => {
    e.stopPropagation();
    act();
  });
  silentButton.addEventListener('click', (e) => {
    e.stopPropagation();
    if (status.state === 'playing' && status.sound) {
      status.sound.silence();
      hold();
    }
  });
  overlay.addEventListener('click', act);

  // The control bar: shown for a while by a tap, a click or the mouse
  // moving over the picture, and while a key has put the focus in it.
  let controlsTimer = 0;
  function showControls() {
    if (status.state !== 'playing' || !overlay.hidden)
      return;
    controls.hidden = false;
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(() => {
      if (!controls.contains(document.activeElement))
        hideControls();
    }, CONTROLS_MS);
    report();
  }
  function hideControls() {
    clearTimeout(controlsTimer);
    if (controls.contains(document.activeElement))
      document.activeElement.blur();
    controls.hidden = true;
    report();
  }
  stage.addEventListener('click', showControls);
  stage.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse')
      showControls();
  });
  controls.addEventListener('focusin', showControls);
  controls.addEventListener('focusout', () => {
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(() => {
      if (!controls.contains(document.activeElement))
        hideControls();
    }, CONTROLS_MS);
  });
  stopButton.addEventListener('click', (e) => {
    e.stopPropagation();
    if (running)
      running._nukechase_web_quit();
  });

  // Full screen takes the stage: the picture letterboxed, the controls and
  // messages over it. Hidden where the browser has none (an iPhone's).
  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  fullButton.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  fullButton.addEventListener('click', (e) => {
    e.stopPropagation();
    if (fullscreenElement()) {
      leaveFullscreen();
    } else {
      const entered = (stage.requestFullscreen || stage.webkitRequestFullscreen).call(stage);
      if (entered && entered.catch)
        entered.catch(() => {});
    }
  });
  let leftFullscreenAt = -Infinity;
  const fullscreenChanged = () => {
    if (!fullscreenElement())
      leftFullscreenAt = performance.now();
    fullButton.textContent = fullscreenElement() ? 'Leave full screen' : 'Full screen';
    fit();
  };
  function leaveFullscreen() {
    if (fullscreenElement()) {
      const left = (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      if (left && left.catch)
        left.catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);

  // The keys the demo knows: Escape ends it. Others are passed on as SDL's.
  // Tab is left to the page: it reaches the control bar.
  const SDL_KEYS = { Escape: 27, Enter: 13, ' ': 32, Backspace: 8 };
  function sdlKey(e) {
    if (e.key in SDL_KEYS)
      return SDL_KEYS[e.key];
    if (e.key.length === 1 && /[a-z0-9]/i.test(e.key))
      return e.key.toLowerCase().charCodeAt(0);
    return 0;
  }
  // Only Enter and Space start a run: browsers let sound start on them,
  // and not on Escape or a modifier. Keys held with Ctrl, Alt or Meta are
  // the browser's (Ctrl+F, Alt+Tab ...); Enter and Space on a button are
  // that button's.
  const STARTS = ['Enter', ' '];
  const FULLSCREEN_ESCAPE_MS = 300;   // an Escape this soon after full screen was left left it
  function key(e, down) {
    if (e.ctrlKey || e.altKey || e.metaKey)
      return;
    if (STARTS.includes(e.key) && e.target instanceof HTMLButtonElement)
      return;
    if (status.state === 'playing') {
      // In full screen Escape is the browser's: it leaves full screen (and
      // the page leaves it too, where the browser lets the page see that
      // key at all, or it came just after). The next Escape ends the demo,
      // as on the desktop.
      if (e.key === 'Escape' &&
          (fullscreenElement() || performance.now() - leftFullscreenAt < FULLSCREEN_ESCAPE_MS)) {
        if (down)
          leaveFullscreen();
        e.preventDefault();
        return;
      }
      // Tab shows the control bar before the browser moves the focus: into it.
      if (down && e.key === 'Tab') {
        showControls();
        return;
      }
      if (down && status.held === 'sound' && STARTS.includes(e.key)) {
        e.preventDefault();
        resumeContext();
        return;
      }
      const sym = sdlKey(e);
      if (sym && !e.repeat && running)
        running._nukechase_web_key(down ? 1 : 0, sym);
      if (sym)
        e.preventDefault();
    } else if (down && !e.repeat && STARTS.includes(e.key) &&
               ['ready', 'ended', 'failed'].includes(status.state)) {
      e.preventDefault();
      play();
    }
  }
  addEventListener('keydown', (e) => key(e, true));
  addEventListener('keyup', (e) => key(e, false));

  prepared = prepare();
  prepared.then(() => {
    status.state = 'ready';
    show('Click, tap, or press Enter to play. Escape ends it.', { action: 'Play' });
  }, (e) => fail(e.message));
  report();
})();

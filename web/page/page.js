// The page around the demo: shows Play at once and gets the program and the
// data ready behind it, starts a run on a gesture the browser lets start
// sound (a click or tap on Play, Enter or Space; one made while the data
// come starts it once they are in), shows its frames in the canvas, plays
// what its mixer mixes through Web Audio, holds the demo while nobody can
// see or hear it, and says when it has ended or why it cannot start.
//
// This file wires the page's parts together, and nothing imports it. The
// parts, one job each, are named in docs/web.md ("The page's files").
import { ASKED_RATE } from './program.js';
import { Loading } from './loading.js';
import { AudioContextKeeper } from './audio-context.js';
import { chooseOutput } from './sound-outputs.js';
import { SoundFeed } from './sound-feed.js';
import { PictureQueue } from './picture-queue.js';
import { Screen } from './screen.js';
import { listenToKeys } from './keys.js';
import { ScreenAwake, deviceOf } from './phone.js';
import { LOADING_TEXT, WAITING_TEXT, endText, resumeText, startText } from './texts.js';
import { stateLine, watchCollected } from './state-lines.js';

const ASK_RESUME_MS = 600;   // a context not running this long after a gesture: say so

// What the page is doing, for the state line and the tests.
const status = window.nukechase = {
  state: 'preparing',   // preparing (Play shown), ready, loading, playing, ended, failed
  error: '',            // the line that says why it could not start or stopped
  exitStatus: null,
  plays: 0,             // instances of the program made
  sound: null,          // the sound feed of the latest run (sound-feed.js)
  held: '',             // why the demo is held: hidden, frozen, sound
};

let program = null;     // the instance of the program that plays
let frozen = false;
let askTimer = 0;
let stopped = false;    // the viewer ended this run (Stop, Escape), not the demo's end

const audio = new AudioContextKeeper(ASKED_RATE, () => {
  if (status.sound)
    status.sound.output.contextChanged();
  report();
  hold();
});

let screen = null;
const awake = new ScreenAwake(navigator, document, () => report());
function report() {
  if (!screen)
    return;
  const context = audio.context, feed = status.sound;
  stateLine({
    state: status.state, instance: status.plays, exitStatus: status.exitStatus, error: status.error,
    context: context ? context.state : 'none', rate: context ? context.sampleRate : 0,
    sound: feed ? feed.kind : '', held: status.held, awake: awake.held(), ...screen.fields(),
  });
}

screen = new Screen(document, {
  changed: report,
  playing: () => status.state === 'playing',
  act,
  silence: () => {
    if (status.state === 'playing' && status.sound) {
      status.sound.silence();
      hold();
    }
  },
  stop: () => {
    if (program) {
      stopped = true;
      program.quit();
    }
  },
});
screen.fit();

function fail(text) {
  status.error = text;
  status.state = 'failed';
  screen.show(text, { error: true, action: 'Try again' });
}

// The demo is held while the page is out of sight or frozen, or while its
// sound cannot play (the browser suspended or interrupted the context: a
// call, a locked screen, or no gesture it counts yet). The clock and the
// sound stop together and go on together.
function hold() {
  const feed = status.sound;
  if (status.state !== 'playing' || !program || !feed) {
    status.held = '';
    return;
  }
  const hidden = document.visibilityState === 'hidden';
  const away = hidden || frozen;
  const reasons = [hidden && 'hidden', frozen && 'frozen', !feed.output.running() && 'sound'].filter(Boolean);
  status.held = reasons.join(',');
  feed.held = reasons.length > 0;
  program.hold(feed.held);
  // Away, the page suspends the context itself, which takes a moment: the
  // output stops taking sound at once. A context that is not running takes
  // none anyway, and its output must be ready to go on the moment it runs
  // again: a pause lifted only when the page hears of it would play silence
  // first and put the sound behind.
  feed.pause(away);
  if (away) {
    feed.output.suspend();
  } else if (reasons.includes('sound')) {
    audio.resume();
    // Where the browser wants a gesture first, ask for one.
    clearTimeout(askTimer);
    askTimer = setTimeout(() => {
      if (status.state === 'playing' && status.held === 'sound')
        screen.show(resumeText(deviceOf(window)), { action: 'Go on', silent: true });
    }, ASK_RESUME_MS);
  } else if (screen.overlayShown() && status.state === 'playing') {
    screen.hideOverlay();
  }
  report();
}
document.addEventListener('visibilitychange', () => {
  hold();
  awake.visibilityChanged();
});
document.addEventListener('freeze', () => {
  frozen = true;
  hold();
});
document.addEventListener('resume', () => {
  frozen = false;
  hold();
});

// A run: called from a gesture's handler, where the context is made or
// resumed before anything else, while the browser still counts the gesture.
async function startRun() {
  if (status.state === 'loading' || status.state === 'playing')
    return;
  const context = audio.open();
  if (status.state === 'failed')
    loading.forget();  // try the server again
  const waiting = !loading.started() || status.state === 'preparing';
  status.error = '';
  status.exitStatus = null;
  status.held = '';
  stopped = false;
  status.state = 'loading';
  screen.show(waiting ? WAITING_TEXT : LOADING_TEXT);
  const prepared = loading.ready();
  report();
  if (status.sound)
    status.sound.stop();
  let parts;
  try {
    parts = await prepared;
  } catch (e) {
    fail(e.message);
    return;
  }
  // An instance made ahead has its first picture up at once.
  const made = loading.instance(parts);
  const first = made.firstPicture();
  if (first) {
    screen.put(...first);
    screen.hideOverlay();
  }
  const hasWorklet = await audio.workletReady;
  const instance = status.plays + 1;
  const feed = status.sound = new SoundFeed(chooseOutput(context, hasWorklet), instance);
  const pictures = new PictureQueue(feed, screen, instance);
  const errors = [];
  const ended = (code, why) => {
    if (status.state !== 'playing' && status.state !== 'loading')
      return;
    clearTimeout(askTimer);
    awake.want(false);
    pictures.flush();
    feed.end();
    program = null;
    status.held = '';
    status.exitStatus = code;
    if (code === 0) {
      status.state = 'ended';
      screen.show(endText({ stopped }), { action: 'Play again' });
    } else {
      fail(why || errors[errors.length - 1] || `nukechase stopped with status ${code}`);
    }
  };
  await made.take({
    started: (started, module) => {
      status.plays = instance;
      watchCollected(module, instance);
      program = feed.program = started;
      status.state = 'playing';
      screen.hideOverlay(false);
      awake.want(true);
      if (feed.kind === 'none') {
        started.silent();
        screen.say('No sound: this browser could not start audio. The demo plays silently.');
      }
      hold();
      report();
    },
    show: (rgba, w, h) => pictures.add(rgba, w, h),
    soundStarted: (channel) => pictures.soundStarted(channel),
    feedSound: () => feed.feed(),
    ended,
    error: (line) => errors.push(line),
  });
}

// Play and Go on: what the overlay's button does now. Go on is a gesture
// that resumes a context the browser paused.
function act() {
  if (status.state === 'playing') {
    if (status.held === 'sound')
      audio.resume();
  } else if (status.state !== 'loading') {
    startRun();
  }
}

listenToKeys(window, () => ({ state: status.state, held: status.held, fullscreen: screen.fullscreenOrJustLeft() }), {
  'leave-fullscreen': () => screen.leaveFullscreen(),
  'show-controls': () => screen.showControls(),
  'resume-sound': () => audio.resume(),
  'demo-key': (down, sym, name) => {
    if (!program)
      return;
    // Escape ends the demo: the viewer stopped it.
    if (down && name === 'Escape')
      stopped = true;
    program.key(down, sym);
  },
  play: () => startRun(),
});

// Play is there at once, as the program and the data are fetched with the
// progress shown (also while a run waits for them), then an instance made
// ahead. A gesture before they are in is kept: the run starts once they are.
function offerPlay(state) {
  status.state = state;
  screen.show(startText(deviceOf(window)), { action: 'Play' });
}
const loading = new Loading(screen.progress, {
  showing: () => status.state === 'preparing' || status.state === 'loading',
  changed: report,
  ready: () => status.state === 'preparing' && offerPlay('ready'),
  failed: (e) => status.state === 'preparing' && fail(e.message),
});
offerPlay('preparing');
loading.start();
report();

// The page as viewers meet it, in Debian's Chromium or Firefox ESR
// (browsers.mjs), headless, with
// nothing granted that a viewer's browser would not grant: sound starts
// only on what the browser counts as a gesture, pages out of sight are
// treated as the browser treats them, and the page's state is read from
// its console (page-state.mjs), never by running a script in it.
//
//   node viewer-tests.mjs SITE_DIR [chromium|firefox|PATH_OF_EITHER]
//
// What starts a run and what does not; a phone, touch only (its touch
// targets and labels, its start text, landscape in full screen, a
// pinch-zoom, a notch); five plays without growth; the screen kept on; no
// audio context; contexts at 48000 and 22050 Hz (one of them interrupted, as a
// call does, and going on after a tap); every picture on screen (display
// frames with a new picture, counted beside the canvas's calls); a run
// held for 8 s in the background (Chromium: frozen as a phone freezes a
// page in the background; Firefox: behind another tab), with the picture's
// and the sound's timing.
// The freeze needs the DevTools protocol (Chromium only), and so does
// reading an element's place without a script: both are marked where they
// are used. Ends with a line "N passed, N failed[, N skipped] (ENGINE)".
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { ENGINES, engineOf, launchBrowser, stopSoundServer } from './browsers.mjs';
import { checksFor, observe, waitFor } from './checks.mjs';
import { boxOf, centreOf, consumption, devtools, follow, offsets, visualViewportOf } from './page-state.mjs';
import { serve } from './serve.mjs';
import { loadingChecks } from './loading-checks.mjs';
import { slowCpuChecks } from './slow-cpu-checks.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const { engine, executable } = engineOf(process.argv[3]);
const browserName = ENGINES[engine].name;
const MIXER_RATE = 44100;

// The browser as a viewer has it: no autoplay exception, timers of pages
// out of sight slowed as usual.
const launch = () => launchBrowser(engine, executable);

const { check, summary } = checksFor(engine, {
  recover: async () => {
    await close();
    ({ browser, close } = await launch());
  },
});

// A page of the site, ready to play; `before` runs before its scripts
// (puppeteer's evaluateOnNewDocument: a stand-in for a browser's ways).
async function open(browser, url, { viewport = null, before = null, args = [] } = {}) {
  const page = await browser.newPage();
  if (viewport)
    await page.setViewport(viewport);
  if (before)
    await page.evaluateOnNewDocument(before, ...args);
  const watch = follow(page);
  await page.goto(url);
  const ready = await watch.until((s) => s.state === 'ready', 30000);
  if (!ready)
    throw new Error(`not ready to play: ${JSON.stringify(watch.last)}`);
  return { page, watch };
}

// Playing, with the sound running and nothing holding it.
const playingWithSound = (s) => s.state === 'playing' && s.context === 'running' && s.held === '';

const press = (page, key) => page.keyboard.press(key, { delay: 100 });

const server = await serve(site);
let { browser, close, seconds: launchSeconds } = await launch();
console.log(`      ${browserName} started in ${launchSeconds.toFixed(1)} s`);

await check('what starts a run: a click or tap on Play, Enter or Space, with the sound running; ' +
            'Escape and Shift start nothing', async (expect) => {
  const touch = { width: 800, height: 600, hasTouch: true };
  const starts = [
    { how: 'click on Play', starts: true, act: async (p) => p.mouse.click(...await centreOf(p, '#play')) },
    { how: 'tap on Play', starts: true, viewport: touch,
      act: async (p) => p.touchscreen.tap(...await centreOf(p, '#play')) },
    { how: 'Enter', starts: true, act: (p) => press(p, 'Enter') },
    { how: 'Space', starts: true, act: (p) => press(p, ' ') },
    { how: 'Escape', starts: false, act: (p) => press(p, 'Escape') },
    { how: 'Shift', starts: false, act: (p) => press(p, 'Shift') },
  ];
  for (const row of starts) {
    const { page, watch } = await open(browser, server.url, { viewport: row.viewport });
    const from = watch.states.length;
    await row.act(page);
    const done = await watch.until(playingWithSound, row.starts ? 20000 : 3000, from);
    const seen = watch.states.slice(from);
    const began = seen.some((s) => s.state === 'loading' || s.state === 'playing');
    const context = watch.last.context;
    console.log(`      ${row.how.padEnd(14)} run began: ${began ? 'yes' : 'no '}  context: ${context}`);
    if (row.starts)
      expect(done, `${row.how}: no run with sound (${JSON.stringify(watch.last)})`);
    else
      expect(!began, `${row.how} started a run (${JSON.stringify(watch.last)})`);
    await page.close();
  }
});

await loadingChecks({ check, browser: () => browser, site });

await check('a phone, touch only (390x844 portrait, then landscape): a tap starts it with sound, the picture ' +
            'fills the width (the height on its side) with its shape kept; a tap shows the controls and ' +
            'their Stop ends it: "Stopped."', async (expect) => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { page, watch } = await open(browser, server.url, { viewport: phone });
  await page.touchscreen.tap(...await centreOf(page, '#play'));
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound after the tap: ${JSON.stringify(watch.last)}`);
  const shape = (s, w, h) => s && Math.abs(s.canvas[0] - w) < 1 && Math.abs(s.canvas[1] - h) < 1;
  expect(shape(watch.last, 390, 292.5), `the picture is ${watch.last.canvas} in 390x844`);

  await page.setViewport({ ...phone, width: 844, height: 390, isLandscape: true });
  const turned = await watch.until((s) => shape(s, 520, 390), 3000);
  expect(turned, `on its side the picture is ${watch.last.canvas} in 844x390`);
  const UNTOUCHED_MS = 1000;   // watched with no tap: the controls stay hidden
  await observe(UNTOUCHED_MS);
  expect(!watch.last.controls, 'the controls show before a tap');

  const tapped = watch.states.length;
  await page.touchscreen.tap(422, 195);
  const shown = await watch.until((s) => s.controls, 3000, tapped);
  expect(shown, 'a tap on the picture did not show the controls');
  if (shown) {
    await page.touchscreen.tap(...await centreOf(page, '#stop'));
    const end = await watch.until((s) => s.state !== 'playing', 5000, tapped);
    expect(end && end.state === 'ended' && end.exitStatus === 0 && end.message === 'Stopped.',
           `after Stop: ${JSON.stringify(watch.last)}`);
  }
  await page.close();
});

// Runs in the page before its scripts: each lock of the screen's
// orientation the page asks for is written on the console
// ("nukechase-test-lock ORIENTATION"), then asked of the browser as it was.
function watchOrientationLock() {
  const orientation = window.ScreenOrientation && ScreenOrientation.prototype;
  if (!orientation || !orientation.lock)
    return;
  const lock = orientation.lock;
  orientation.lock = function (wanted) {
    console.info(`nukechase-test-lock ${wanted}`);
    return lock.call(this, wanted);
  };
}

const HEAP_GROWTH_MOST_MB = 1;   // from the second play to the fifth
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const TOUCH_TARGET_PX = 44;
// Two lines of a label are 2 x 18 px x 1.4 high, with nothing round them.
const ONE_LINE_MOST_PX = 50;

// On a phone (PHONE): Play tapped, then a tap on the picture for the
// control bar, Full screen tapped, and a tap for the bar again in full
// screen. `measure(label, selector)` is told of each button as it shows
// (Play, Stop, Full screen, Leave full screen) and gives its box. Returns
// whether full screen came.
async function phoneToFullScreen(page, watch, expect, measure) {
  const play = await measure('Play', '#play');
  await page.touchscreen.tap(play.x + play.width / 2, play.y + play.height / 2);
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound after the tap: ${JSON.stringify(watch.last)}`);
  if (!playing)
    return false;
  const tapped = watch.states.length;
  await page.touchscreen.tap(195, 422);
  if (!await watch.until((s) => s.controls, 3000, tapped)) {
    expect(false, 'a tap on the picture did not show the controls');
    return false;
  }
  await measure('Stop', '#stop');
  const full = await measure('Full screen', '#fullscreen');
  await page.touchscreen.tap(full.x + full.width / 2, full.y + full.height / 2);
  const inFull = await watch.until((s) => s.fullscreen, 3000, tapped);
  expect(inFull, `the tap on Full screen: ${JSON.stringify(watch.last)}`);
  if (!inFull)
    return false;
  // The bar may still show from the tap before (the latest state counts).
  const again = watch.states.length - 1;
  await page.touchscreen.tap(...await centreOf(page, '#screen'));
  if (await watch.until((s) => s.controls, 3000, again))
    await measure('Leave full screen', '#fullscreen');
  else
    expect(false, 'in full screen a tap did not show the controls');
  return true;
}

await check(`a phone (390x844 portrait): Play, Stop, Full screen and Leave full screen are touch targets of ` +
            `${TOUCH_TARGET_PX} px or more, each label on one line`, async (expect) => {
  const { page, watch } = await open(browser, server.url, { viewport: PHONE });
  const sizes = [];
  await phoneToFullScreen(page, watch, expect, async (label, selector) => {
    const box = await boxOf(page, selector);
    sizes.push(`${label} ${box.width.toFixed(1)}x${box.height.toFixed(1)}`);
    expect(box.width >= TOUCH_TARGET_PX && box.height >= TOUCH_TARGET_PX,
           `${label} is ${box.width.toFixed(1)}x${box.height.toFixed(1)} px`);
    expect(box.height <= ONE_LINE_MOST_PX, `${label} is ${box.height.toFixed(1)} px high: a label on the row wraps`);
    return box;
  });
  console.log(`      ${sizes.join(', ')} (CSS px)`);
  await page.close();
});

await check('a phone (390x844 portrait, a finger its only pointer): the start text speaks of taps and of no key; ' +
            'Full screen asks for landscape', async (expect) => {
  const { page, watch } = await open(browser, server.url, { viewport: PHONE, before: watchOrientationLock });
  const start = watch.last.message;
  expect(/tap/i.test(start) && !/Enter|Escape|press/i.test(start), `the start text on a phone: "${start}"`);
  let asked = null;
  if (await phoneToFullScreen(page, watch, expect, (label, selector) => boxOf(page, selector))) {
    asked = await waitFor(() => watch.log.find((x) => /^nukechase-test-lock /.test(x.text)), 3000);
    expect(asked && / landscape$/.test(asked.text), `full screen on a phone asked for ${asked ? asked.text : 'no lock'}`);
  }
  console.log(`      start text "${start}"; full screen asked for ${asked ? asked.text.split(' ')[1] : 'no lock'}`);
  await page.close();
}, { engines: ['chromium'], why: 'its touch emulation over WebDriver BiDi tells the page of no pointer and no ' +
     'touch at all (pointer: none, no touch points, no TouchEvent): to the page it is no phone' });

// A run started with Enter, then the control bar by keyboard: Tab shows it
// at Stop, the next Tab reaches Full screen, Enter on it takes the stage
// to full screen. Returns the page, its watch, where the states began, and
// whether it went to full screen.
async function fullScreenByKeyboard(expect) {
  const { page, watch } = await open(browser, server.url);
  await press(page, 'Enter');
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound after Enter: ${JSON.stringify(watch.last)}`);
  const from = watch.states.length;
  await press(page, 'Tab');
  expect(await watch.until((s) => s.controls, 2000, from), 'Tab did not show the control bar');
  await press(page, 'Tab');
  await press(page, 'Enter');
  const full = await watch.until((s) => s.fullscreen, 3000, from);
  expect(full, `Enter on Full screen: ${JSON.stringify(watch.last)}`);
  return { page, watch, from, full };
}

await check('the control bar by keyboard: Tab shows it at Stop, the next Tab reaches Full screen, Enter on it ' +
            'takes the stage to full screen; Shift+Tab back to Stop, Enter ends the run', async (expect) => {
  const { page, watch, from } = await fullScreenByKeyboard(expect);
  await page.keyboard.down('Shift');
  await press(page, 'Tab');
  await page.keyboard.up('Shift');
  await press(page, 'Enter');
  const end = await watch.until((s) => s.state !== 'playing', 5000, from);
  expect(end && end.state === 'ended' && end.exitStatus === 0, `Enter on Stop: ${JSON.stringify(watch.last)}`);
  await page.close();
});

await check('in full screen the first Escape leaves full screen and the run goes on; the next Escape ends it',
            async (expect) => {
  const { page, watch, full } = await fullScreenByKeyboard(expect);
  if (full) {
    const escaped = watch.states.length;
    await press(page, 'Escape');
    const left = await watch.until((s) => !s.fullscreen || s.state !== 'playing', 3000, escaped);
    const GOES_ON_MS = 500;   // watched after full screen is left: the run goes on
    await observe(GOES_ON_MS);
    expect(left && !left.fullscreen && watch.last.state === 'playing',
           `after the first Escape: ${JSON.stringify(watch.last)}`);
    await press(page, 'Escape');
    const end = await watch.until((s) => s.state !== 'playing', 5000, escaped);
    expect(end && end.state === 'ended', `after the second Escape: ${JSON.stringify(watch.last)}`);
  }
  await page.close();
});

await check('no audio context to be had (none, or one that cannot be made): the demo plays silently and ' +
            'says so, and plays again', async (expect) => {
  const cases = [
    { what: 'no AudioContext', before: () => { delete window.AudioContext; delete window.webkitAudioContext; } },
    { what: 'a context that cannot be made', before: () => {
      window.AudioContext = class { constructor() { throw new Error('no audio device'); } };
    } },
  ];
  for (const c of cases) {
    const { page, watch } = await open(browser, server.url, { before: c.before });
    for (let run = 1; run <= 2; run++) {
      const from = watch.states.length;
      if (run === 1)
        await page.mouse.click(...await centreOf(page, '#play'));
      else
        await press(page, 'Enter');
      const playing = await watch.until((s) => s.state === 'playing', 20000, from);
      expect(playing, `${c.what}, run ${run}: not playing (${JSON.stringify(watch.last)})`);
      if (!playing)
        break;
      const said = await watch.until((s) => /no sound/i.test(s.notice), 5000, from);
      expect(said, `${c.what}: the page does not say it is silent (${JSON.stringify(watch.last.notice)})`);
      expect(watch.last.held === '', `${c.what}: held (${watch.last.held})`);
      await press(page, 'Escape');
      const end = await watch.until((s) => s.state === 'ended', 5000, from);
      expect(end, `${c.what}, run ${run}: Escape did not end it (${JSON.stringify(watch.last)})`);
    }
    await page.close();
  }
});

// Two fingers on the picture of a phone (PHONE) moving apart: a pinch that
// zooms the page in (puppeteer's touches, as a finger makes them).
async function pinch(page) {
  const [x, y] = [PHONE.width / 2, PHONE.height / 2];
  const one = await page.touchscreen.touchStart(x - 20, y - 20);
  const two = await page.touchscreen.touchStart(x + 20, y + 20);
  for (let step = 1; step <= 8; step++) {
    await one.move(x - 20 - step * 12, y - 20 - step * 12);
    await two.move(x + 20 + step * 12, y + 20 + step * 12);
  }
  await one.end();
  await two.end();
}

await check('a phone pinch-zoomed while it plays: a tap shows the control bar in sight, at its usual size, and ' +
            'its Stop ends the run', async (expect) => {
  const { page, watch } = await open(browser, server.url, { viewport: PHONE });
  await page.touchscreen.tap(...await centreOf(page, '#play'));
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound after the tap: ${JSON.stringify(watch.last)}`);
  if (!playing)
    return;
  let tapped = watch.states.length;
  await page.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
  const first = await watch.until((s) => s.controls, 3000, tapped);
  expect(first, 'a tap did not show the controls');
  if (!first)
    return;
  const usual = await boxOf(page, '#controls');
  // The pinch once the bar has gone again, so that the tap after it is what shows it.
  expect(await watch.until((s) => !s.controls, 5000, watch.states.indexOf(first)), 'the controls did not go');
  await pinch(page);
  // Zoomed, and come to rest (two readings alike).
  let previous = null;
  const view = await waitFor(async () => {
    const v = await visualViewportOf(page);
    const resting = previous && JSON.stringify(v) === JSON.stringify(previous);
    previous = v;
    return v.scale > 1.5 && resting ? v : null;
  }, 5000);
  expect(view, 'the pinch did not zoom the page');
  if (!view)
    return;
  // Chromium takes a touch, and tells an element's box, from the visual
  // viewport's top left, in the layout's CSS pixels.
  tapped = watch.states.length;
  await page.touchscreen.tap(view.width / 2, view.height / 2);
  const shown = await watch.until((s) => s.controls, 3000, tapped);
  expect(shown, 'a tap on the zoomed picture did not show the controls');
  const bar = await boxOf(page, '#controls');
  const inSight = bar.x >= -1 && bar.y >= -1 && bar.x + bar.width <= view.width + 1 &&
    bar.y + bar.height <= view.height + 1;
  const size = [bar.width * view.scale, bar.height * view.scale];
  const sameSize = Math.abs(size[0] - usual.width) < 2 && Math.abs(size[1] - usual.height) < 2;
  expect(inSight, `zoomed ${view.scale.toFixed(2)} times, the bar at ${bar.x.toFixed(1)}, ${bar.y.toFixed(1)} is ` +
         `out of the view ${JSON.stringify(view)}`);
  expect(sameSize, `zoomed, the bar looks ${size[0].toFixed(1)}x${size[1].toFixed(1)}, not ` +
         `${usual.width.toFixed(1)}x${usual.height.toFixed(1)}`);
  console.log(`      zoomed ${view.scale.toFixed(2)} times: the bar in sight: ${inSight ? 'yes' : 'no'}, ` +
              `${size[0].toFixed(1)}x${size[1].toFixed(1)} on screen (${usual.width.toFixed(1)}x` +
              `${usual.height.toFixed(1)} unzoomed)`);
  if (shown && inSight) {
    await page.touchscreen.tap(...await centreOf(page, '#stop'));
    const end = await watch.until((s) => s.state !== 'playing', 5000, tapped);
    expect(end && end.message === 'Stopped.', `a tap on Stop: ${JSON.stringify(watch.last)}`);
  }
  await page.close();
}, { engines: ['chromium'], why: 'its desktop build zooms no page on a pinch (the two touches leave the visual ' +
     'viewport at a scale of 1)' });

// A phone's notch and rounded corners, told to the page as the safe
// area's insets (the DevTools protocol's emulation of such a phone).
const NOTCH = { top: 47, bottom: 34, left: 0, right: 0 };
await check(`a phone with a notch (safe area ${NOTCH.top} px at the top, ${NOTCH.bottom} at the bottom): the ` +
            'control bar stays inside it', async (expect) => {
  const page = await browser.newPage();
  await page.setViewport(PHONE);
  const cdp = await devtools(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: NOTCH });
  const watch = follow(page);
  await page.goto(server.url);
  expect(await watch.until((s) => s.state === 'ready', 30000), `not ready: ${JSON.stringify(watch.last)}`);
  await page.touchscreen.tap(...await centreOf(page, '#play'));
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound after the tap: ${JSON.stringify(watch.last)}`);
  if (playing) {
    const tapped = watch.states.length;
    await page.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
    expect(await watch.until((s) => s.controls, 3000, tapped), 'a tap did not show the controls');
    const bar = await boxOf(page, '#controls');
    const below = PHONE.height - (bar.y + bar.height);
    expect(below >= NOTCH.bottom, `the bar ends ${below.toFixed(1)} px above the bottom`);
    console.log(`      the bar ends ${below.toFixed(1)} px above the bottom`);
  }
  await page.close();
}, { engines: ['chromium'], why: 'a phone\'s safe area is emulated through the DevTools protocol ' +
     '(Emulation.setSafeAreaInsetsOverride)' });

await check('five plays in a row, each started with Enter and ended with Escape: the page\'s event listeners, ' +
            'its nodes and its memory do not grow', async (expect) => {
  const { page, watch } = await open(browser, server.url);
  const cdp = await devtools(page);
  const after = [];
  for (let play = 1; play <= 5; play++) {
    const from = watch.states.length;
    await press(page, 'Enter');
    const playing = await watch.until(playingWithSound, 20000, from);
    expect(playing, `play ${play}: no run with sound (${JSON.stringify(watch.last)})`);
    if (!playing)
      break;
    const PLAYS_MS = 1000;   // each play watched this long before Escape
    await observe(PLAYS_MS);
    await press(page, 'Escape');
    const end = await watch.until((s) => s.state === 'ended', 5000, from);
    expect(end, `play ${play}: Escape did not end it (${JSON.stringify(watch.last)})`);
    await cdp.send('HeapProfiler.collectGarbage');
    const { jsEventListeners, nodes } = await cdp.send('Memory.getDOMCounters');
    // The JavaScript heap, and the memory of ArrayBuffers (the program's
    // WebAssembly memory among them) where the browser tells it.
    const { usedSize, backingStorageSize = 0 } = await cdp.send('Runtime.getHeapUsage');
    after.push({ listeners: jsEventListeners, nodes, heapMB: (usedSize + backingStorageSize) / 1e6 });
  }
  console.log(`      after each play: ${after.map((x) => `${x.listeners} listeners, ${x.nodes} nodes, ` +
                                                 `${x.heapMB.toFixed(2)} MB`).join('; ')}`);
  if (after.length < 5)
    return;
  const [, second, , , fifth] = after;
  expect(fifth.listeners <= second.listeners, `listeners ${after.map((x) => x.listeners).join(', ')}`);
  expect(fifth.nodes <= second.nodes, `nodes ${after.map((x) => x.nodes).join(', ')}`);
  expect(fifth.heapMB - second.heapMB < HEAP_GROWTH_MOST_MB,
         `the heap ${after.map((x) => x.heapMB.toFixed(2)).join(', ')} MB`);
}, { engines: ['chromium'], why: 'counting listeners, and the heap after a forced collection, is the DevTools ' +
     'protocol\'s' });

await check('the screen kept on while it plays: a wake lock from the start, let go behind another tab and asked ' +
            'for again back in front, let go at the end', async (expect) => {
  const { page, watch } = await open(browser, server.url);
  await page.mouse.click(...await centreOf(page, '#play'));
  const awake = await watch.until((s) => playingWithSound(s) && s.awake, 20000);
  expect(awake, `playing, no wake lock: ${JSON.stringify(watch.last)}`);
  if (awake) {
    const other = await browser.newPage();
    await other.bringToFront();
    const away = await watch.until((s) => s.held.includes('hidden') && !s.awake, 5000, watch.states.indexOf(awake));
    expect(away, `behind another tab: ${JSON.stringify(watch.last)}`);
    const back = watch.states.length;
    await other.close();
    await page.bringToFront();
    const again = await watch.until((s) => playingWithSound(s) && s.awake, 5000, back);
    expect(again, `back in front, no wake lock: ${JSON.stringify(watch.last)}`);
    const stopped = watch.states.length;
    await press(page, 'Escape');
    const end = await watch.until((s) => s.state === 'ended', 5000, stopped);
    expect(end && !end.awake, `after the end: ${JSON.stringify(watch.last)}`);
  }
  await page.close();
});

// Runs in the page before its scripts: every audio context made at `rate`,
// and with `interruptAt` the first one suspended by "the browser" that many
// seconds after it first runs (a call taken on a phone), resuming after
// that only in a gesture (as a phone's browser wants it).
function forcedContext(rate, interruptAt) {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options = {}) {
      super({ ...options, sampleRate: rate });
      if (!interruptAt)
        return;
      const resume = this.resume.bind(this);
      let refusing = false, once = false;
      // A click or a key since the interruption began (seen before the page sees it).
      for (const type of ['click', 'keydown'])
        window.addEventListener(type, () => { refusing = false; }, true);
      this.resume = () => (refusing ? new Promise(() => {}) : resume());
      this.addEventListener('statechange', () => {
        if (this.state !== 'running' || once)
          return;
        once = true;
        setTimeout(() => {
          refusing = true;
          this.suspend();
        }, interruptAt * 1000);
      });
    }
  };
}

// The largest distance (ms) of the mixer's position from the demo's clock,
// against their usual distance over the run, judged over half a second
// (the middle of five samples): a sample read late (the page's thread held
// up on a busy machine, the context's time not yet brought up to date)
// does not count alone. Output that starved (silence while the page was
// held up) is a gap the page then takes off its clock over the next few
// reports: the half second from a sample in which it starved is left out,
// and counted.
const AFTER_STARVED = 5;
function syncSpread(syncs) {
  let last = -Infinity;
  const kept = syncs.filter((x, i) => {
    if (i > 0 && x.starved !== syncs[i - 1].starved)
      last = i;
    return i - last >= AFTER_STARVED;
  });
  const each = offsets(kept, MIXER_RATE).map((x) => x.offset);
  const o = each.map((_, i) => {
    const around = each.slice(Math.max(0, i - 2), i + 3).sort((a, b) => a - b);
    return around[around.length >> 1];
  });
  if (o.length < 10)
    return null;
  const sorted = [...o].sort((a, b) => a - b);
  const median = sorted[sorted.length >> 1];
  const far = kept.map((x, i) => [x, o[i] - median]).filter(([, d]) => Math.abs(d) > 50);
  const where = far.slice(0, 6).map(([x, d]) => `${(x.clock / 1000).toFixed(1)} s: ${d.toFixed(0)} ms`).join(', ');
  return { median, worst: Math.max(...o.map((x) => Math.abs(x - median))), starved: syncs.length - kept.length,
           where: `${far.length} samples far, ${where}` };
}

await check('an audio context at 48000 or 22050 Hz plays the 44100 Hz mixer at its pitch and tempo; the one ' +
            'at 22050 interrupted holds the picture with the sound, asks for a tap and goes on after it', async (expect) => {
  for (const [rate, interruptAt] of [[48000, 0], [22050, 4]]) {
    const { page, watch } = await open(browser, server.url + '?trace',
      { before: forcedContext, args: [rate, interruptAt] });
    await page.mouse.click(...await centreOf(page, '#play'));
    const playing = await watch.until(playingWithSound, 20000);
    expect(playing, `${rate} Hz: no run with sound (${JSON.stringify(watch.last)})`);
    expect(watch.last.rate === rate, `the context runs at ${watch.last.rate} Hz, not ${rate}`);
    if (interruptAt) {
      const from = watch.states.length;
      const asked = await watch.until((s) => /paused the sound/.test(s.message), interruptAt * 1000 + 5000, from);
      expect(asked && /sound/.test(asked.held), `no "Tap to go on" while interrupted: ${JSON.stringify(watch.last)}`);
      if (asked) {
        const INTERRUPTED_MS = 1000;   // the interruption watched this long before the tap
        await observe(INTERRUPTED_MS);
        const tapped = watch.states.length;
        await page.mouse.click(...await centreOf(page, '#play'));
        const back = await watch.until(playingWithSound, 5000, tapped);
        expect(back, `Go on did not bring the sound back: ${JSON.stringify(watch.last)}`);
      }
    }
    // The run watched until 12 s after it began.
    await observe(playing ? 12000 - (performance.now() - playing.at) : 0);
    const got = consumption(watch.syncs, 1, 11);
    expect(got && Math.abs(got.rate / MIXER_RATE - 1) < 0.005,
           `${rate} Hz: the mixer consumed at ${got ? got.rate.toFixed(0) : '?'} frames a second of the context`);
    const spread = syncSpread(watch.syncs);
    expect(spread && spread.worst <= 50, `${rate} Hz: the mixer ${spread ? spread.worst.toFixed(0) : '?'} ms ` +
           'away from the demo\'s clock');
    if (interruptAt)
      expect(playingWithSound(watch.last), `after the interruption: ${JSON.stringify(watch.last)}`);
    console.log(`      ${rate} Hz: ${got ? got.rate.toFixed(0) : '?'} mixer frames a second of the context ` +
                `(over ${got ? got.seconds.toFixed(1) : '?'} s), mixer within ` +
                `${spread ? spread.worst.toFixed(1) : '?'} ms of the demo's clock ` +
                `(${spread ? spread.starved : '?'} samples near starved output left out)`);
    await page.close();
  }
});

// Counts the display frames (requestAnimationFrame) and those in which the
// canvas got a new picture (a putImageData since the last), and writes
// them each second on the console: "nukechase-display {frames, fresh,
// puts, ms}". Run in the page before its scripts: it only watches the
// canvas's calls, and grants the page nothing.
function countDisplayFrames(lineEveryMs) {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let puts = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    puts++;
    return put.apply(this, args);
  };
  let frames = 0, fresh = 0, seen = 0, counted = 0, from = performance.now();
  const tick = () => {
    frames++;
    if (puts !== seen)
      fresh++;
    seen = puts;
    const now = performance.now();
    if (now - from >= lineEveryMs) {
      console.info('nukechase-display ' + JSON.stringify({ frames, fresh, puts: puts - counted, ms: now - from }));
      frames = fresh = 0;
      counted = puts;
      from = now;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// The demo makes 30 pictures a second: the viewer sees nearly every one
// in a display frame of its own, with the sound running.
const FRESH_FRAMES_WANTED = 27;   // display frames a second with a new picture, at least
const COUNT_FROM_S = 4, COUNT_TO_S = 14;   // the stretch of the run counted (the chase, its start past)
await check(`every picture on screen: from ${COUNT_FROM_S} to ${COUNT_TO_S} s into a run with sound, at least ` +
            `${FRESH_FRAMES_WANTED} display frames a second get a new picture`, async (expect) => {
  const LINE_EVERY_MS = 1000;
  const { page, watch } = await open(browser, server.url, { before: countDisplayFrames, args: [LINE_EVERY_MS] });
  await page.mouse.click(...await centreOf(page, '#play'));
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound (${JSON.stringify(watch.last)})`);
  if (!playing)
    return;
  await observe(COUNT_TO_S * 1000 + LINE_EVERY_MS - (performance.now() - playing.at));
  const counted = watch.display.filter((x) => x.at - playing.at >= COUNT_FROM_S * 1000 + x.ms &&
                                              x.at - playing.at <= COUNT_TO_S * 1000);
  const sum = (key) => counted.reduce((total, x) => total + x[key], 0);
  const seconds = sum('ms') / 1000;
  const rate = (key) => (seconds ? sum(key) / seconds : 0);
  expect(playingWithSound(watch.last), `the sound did not keep running: ${JSON.stringify(watch.last)}`);
  expect(seconds >= (COUNT_TO_S - COUNT_FROM_S) / 2, `${seconds.toFixed(1)} s of display frames counted`);
  expect(rate('fresh') >= FRESH_FRAMES_WANTED,
         `${rate('fresh').toFixed(1)} display frames a second with a new picture (${rate('puts').toFixed(1)} ` +
         `pictures put up a second, ${rate('frames').toFixed(1)} display frames)`);
  console.log(`      over ${seconds.toFixed(1)} s: ${rate('fresh').toFixed(1)} display frames a second with a new ` +
              `picture, ${rate('puts').toFixed(1)} pictures put up, ${rate('frames').toFixed(1)} display frames`);
  await page.close();
});

// Held 8 s in the background, 4 s into the run. Chromium: frozen, as a
// phone freezes a page in the background (the DevTools protocol's lifecycle
// states), then brought back from another tab. Firefox (no such state over
// WebDriver BiDi): another tab in front for 8 s, the page hidden behind it.
const background = engine === 'chromium' ? 'frozen (Chromium\'s lifecycle freeze)' : 'behind another tab';
await check(`held for 8 s at 4 s into the run, ${background}: the picture and the music stop and go on ` +
            'together, and the run ends after 58.5 s of its own; the impact heard from 45 ms before its ' +
            'frame to 125 ms after', async (expect) => {
  const { page, watch } = await open(browser, server.url + '?trace');
  const cdp = await devtools(page);
  await page.mouse.click(...await centreOf(page, '#play'));
  const playing = await watch.until(playingWithSound, 20000);
  expect(playing, `no run with sound (${JSON.stringify(watch.last)})`);
  if (!playing)
    return;
  await observe(4000 - (performance.now() - playing.at));
  const away = watch.states.length;
  if (cdp) {
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await observe(8000);
    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
    // Frozen, the page was put out of sight, and it stays so until the viewer
    // comes back to it (here from another tab).
    const other = await browser.newPage();
    await other.close();
  } else {
    const other = await browser.newPage();
    await other.bringToFront();
    await observe(8000);
    const held = watch.states.slice(away).find((x) => /hidden/.test(x.held));
    expect(held, `behind another tab the page did not hold the demo: ${JSON.stringify(watch.last)}`);
    await other.close();
  }
  await page.bringToFront();
  if (process.env.NUKECHASE_TEST_VERBOSE)
    console.log(watch.states.filter((x) => x.at > playing.at).map((x) => `${((x.at - playing.at) / 1000).toFixed(2)} ${x.state} ${x.context} ${x.held}`).join('\n'));
  const end = await watch.until((s) => s.state !== 'playing' && s.state !== 'loading', 75000,
    watch.states.indexOf(playing));
  expect(end && end.state === 'ended', `no end: ${JSON.stringify(watch.last)}`);
  const syncs = watch.syncs.filter((s) => s.instance === playing.instance);
  const own = syncs.length ? syncs[syncs.length - 1].clock / 1000 : 0;
  const wall = end ? (end.at - playing.at) / 1000 : 0;
  expect(own >= 57.5 && own <= 60, `the demo's own clock at its end: ${own.toFixed(1)} s`);
  expect(wall >= 64, `it ended ${wall.toFixed(1)} s after it began: the freeze did not hold it`);
  const spread = syncSpread(syncs);
  expect(spread && spread.worst <= 50, `the mixer ${spread ? spread.worst.toFixed(0) : '?'} ms away from ` +
         `the demo's clock: ${spread ? spread.where : ''}`);
  if (process.env.NUKECHASE_TEST_DUMP)
    fs.writeFileSync(process.env.NUKECHASE_TEST_DUMP, JSON.stringify({ syncs, states: watch.states }));
  // The impact (the mixer's channel 2): heard at most 45 ms before the
  // frame that shows it, or 125 ms after.
  const IMPACT_CHANNEL = 2, MOST_EARLY_MS = 45, MOST_LATE_MS = 125;
  const impact = watch.av.find((x) => x.instance === playing.instance && x.channel === IMPACT_CHANNEL);
  expect(impact && impact.offset >= -MOST_EARLY_MS && impact.offset <= MOST_LATE_MS,
         `the impact heard ${impact ? impact.offset.toFixed(1) : '?'} ms after its frame was shown`);
  console.log(`      the impact heard ${impact ? impact.offset.toFixed(1) : '?'} ms after the frame that shows it ` +
              `(every sound: ${watch.av.map((x) => x.offset.toFixed(1)).join(', ')} ms)`);
  console.log(`      ended ${wall.toFixed(1)} s after it began, ${own.toFixed(1)} s of its own; the mixer ` +
              `within ${spread ? spread.worst.toFixed(1) : '?'} ms of the demo's clock (${syncs.length} samples, ` +
              `${spread ? spread.starved : '?'} near starved output left out)`);
  await page.close();
});

await slowCpuChecks({ check, browser: () => browser, url: server.url });

await close();
await server.close();
await stopSoundServer();
process.exit(summary() ? 0 : 1);

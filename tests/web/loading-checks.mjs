// The page on a phone's network and CPU, as viewer-tests.mjs runs them:
// the page served slowly (serve.mjs's `network`, the same in both engines),
// Chromium's CPU slowed through the DevTools protocol
// (Emulation.setCPUThrottlingRate: it grants nothing, it only slows). The
// viewer's gestures are real input (puppeteer's mouse), the page's state
// is read from its console (page-state.mjs), and the first picture from a
// count of the canvas's calls run before the page's scripts, which only
// watches them.
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { waitFor } from './checks.mjs';
import { centreOf, devtools, follow } from './page-state.mjs';
import { serve } from './serve.mjs';

// 1.6 Mbit/s, 150 ms before each answer begins: a phone's slow network.
export const SLOW_NETWORK = { bytesPerSecond: 200000, latencyMs: 150 };
// The same delay with room for the bytes: what a tap waits for once all is in.
export const DELAYED_NETWORK = { bytesPerSecond: 2000000, latencyMs: 150 };
export const FIRST_PICTURE_MS = 1000;   // from a tap once all is in to the first picture, at most
// From the load's end to the first picture of a run asked for while the
// data came: the program's start-up (its pictures decoded, its sounds
// loaded) can begin only then.
const STARTED_AFTER_LOAD_MS = 3000;

const playingWithSound = (s) => s.state === 'playing' && s.context === 'running' && s.held === '';

// Runs in the page before its scripts: the first picture put on the canvas
// written on the console ("nukechase-test-picture"). It only watches.
function tellFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let told = false;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (!told)
      console.info('nukechase-test-picture');
    told = true;
    return put.apply(this, args);
  };
}

// The bytes the page loads before it can play: the program's .wasm, the
// data's list and the data.
export function bytesToLoad(site) {
  const size = (name) => fs.statSync(path.join(site, name)).size;
  const wasm = fs.readdirSync(site).find((name) => /^nukechase\.[0-9a-f]{12}\.wasm$/.test(name));
  const data = fs.readFileSync(path.join(site, 'data-files.txt'), 'utf8').split('\n').filter((l) => l.trim());
  return size(wasm) + size('data-files.txt') + data.reduce((total, name) => total + size(name), 0);
}

// A page of `server`, its CPU slowed `cpu` times (Chromium), followed from
// before its first line; goto not awaited (the page is judged while it
// loads). Returns { page, watch, openedAt }.
export async function openSlowly(browser, server, { cpu = 1 } = {}) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(tellFirstPicture);
  const watch = follow(page);
  if (cpu !== 1) {
    const cdp = await devtools(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
  }
  const openedAt = performance.now();
  page.goto(server.url).catch(() => {});
  return { page, watch, openedAt };
}

// When the first picture went up (performance.now's ms), null if none
// within `ms`.
async function firstPictureAt(watch, ms) {
  const line = await waitFor(() => watch.log.find((x) => x.text === 'nukechase-test-picture'), ms);
  return line ? line.at : null;
}

// The checks, for viewer-tests.mjs: `check` its checksFor's, `browser()`
// the browser it has now, `site` the folder served.
export async function loadingChecks({ check, browser, site }) {
  const total = bytesToLoad(site);

  await check(`a slow network (1.6 Mbit/s, 150 ms): Play is there at once; the progress bar counts the bytes ` +
              `up to the total; a click while it loads is kept and the run starts with sound once all is in, ` +
              `its first picture within ${STARTED_AFTER_LOAD_MS / 1000} s of that`, async (expect) => {
    const server = await serve(site, { network: SLOW_NETWORK });
    try {
      const { page, watch, openedAt } = await openSlowly(browser(), server);
      const play = await watch.until((s) => s.button === 'Play', 20000);
      const early = play && play.state === 'preparing' && (!play.progress || play.progress[0] < total / 10);
      expect(early, `Play is not there before the data: ${JSON.stringify(play || watch.last)}`);
      if (!early)
        return;
      // Clicked once a fair part is in, and well before the end.
      const some = await watch.until((s) => s.progress && s.progress[0] >= total / 4 && s.state === 'preparing',
                                     30000);
      expect(some, `no progress: ${JSON.stringify(watch.last)}`);
      if (!some)
        return;
      const from = watch.states.length;
      await page.mouse.click(...await centreOf(page, '#play'));
      const clickedAt = performance.now();
      const kept = await watch.until((s) => s.state === 'loading', 3000, from);
      expect(kept && kept.progress && kept.progress[0] < total,
             `after the click, before all was in: ${JSON.stringify(kept || watch.last)}`);
      const playing = await watch.until(playingWithSound, 60000, from);
      expect(playing, `no run with sound after the data came in: ${JSON.stringify(watch.last)}`);
      // The bar's values from the first state line to the last that shows it.
      const bar = watch.states.filter((s) => s.progress).map((s) => ({ at: s.at, now: s.progress[0],
                                                                       max: s.progress[1], text: s.progress[2] }));
      const known = bar.filter((b) => b.max !== null);
      const grows = known.every((b, i) => i === 0 || b.now >= known[i - 1].now);
      const last = known[known.length - 1];
      expect(known.length >= 10 && grows && known.every((b) => b.max === total && b.now <= b.max),
             `the bar's values do not grow to ${total}: ${known.map((b) => `${b.now}/${b.max}`).join(', ')}`);
      expect(last && last.now === total, `the bar ends at ${last ? `${last.now} of ${last.max}` : 'nothing'}`);
      expect(bar.every((b) => /MB/.test(b.text)), `the bar's words: ${bar.map((b) => b.text).join(', ')}`);
      const inAt = last ? last.at : null;
      const pictureAt = await firstPictureAt(watch, 10000);
      const after = pictureAt && inAt ? pictureAt - inAt : Infinity;
      expect(after <= STARTED_AFTER_LOAD_MS, `the first picture ${after.toFixed(0)} ms after all was in`);
      console.log(`      Play there ${(play.at - openedAt).toFixed(0)} ms after the page was asked for; ` +
                  `clicked at ${(some.progress[0] / 1e6).toFixed(2)} MB, ` +
                  `${((clickedAt - openedAt) / 1000).toFixed(1)} s; all ${(total / 1e6).toFixed(2)} MB in at ` +
                  `${inAt ? ((inAt - openedAt) / 1000).toFixed(1) : '?'} s (the total known from ` +
                  `${known.length ? ((known[0].at - openedAt) / 1000).toFixed(1) : '?'} s); the first picture ` +
                  `${after.toFixed(0)} ms after that, with sound: ${playing ? 'yes' : 'no'}`);
      await page.close();
    } finally {
      await server.close();
    }
  });

  // The tap once all is in: the first picture within FIRST_PICTURE_MS.
  const afterTap = async (expect, cpu) => {
    const server = await serve(site, { network: DELAYED_NETWORK });
    try {
      const { page, watch } = await openSlowly(browser(), server, { cpu });
      const ready = await watch.until((s) => s.state === 'ready', 60000);
      expect(ready, `not ready: ${JSON.stringify(watch.last)}`);
      if (!ready)
        return;
      const from = watch.states.length;
      const centre = await centreOf(page, '#play');
      const tappedAt = performance.now();
      await page.mouse.click(...centre);
      const pictureAt = await firstPictureAt(watch, 15000);
      const after = pictureAt ? pictureAt - tappedAt : Infinity;
      const playing = await watch.until(playingWithSound, 20000, from);
      expect(playing, `no run with sound: ${JSON.stringify(watch.last)}`);
      expect(after <= FIRST_PICTURE_MS, `CPU slowed ${cpu}x: the first picture ${after.toFixed(0)} ms after the click`);
      console.log(`      CPU slowed ${cpu}x: the first picture ${after.toFixed(0)} ms after the click`);
      await page.close();
    } finally {
      await server.close();
    }
  };
  await check(`a click once all is in, over a network with 150 ms of delay: the first picture within ` +
              `${FIRST_PICTURE_MS} ms`, (expect) => afterTap(expect, 1));
  await check(`the same with the CPU slowed 4x: the first picture within ${FIRST_PICTURE_MS} ms`,
              (expect) => afterTap(expect, 4),
              { engines: ['chromium'], why: 'the CPU is slowed through the DevTools protocol' });
}

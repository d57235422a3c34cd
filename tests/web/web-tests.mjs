// The browser build in a real browser, headless: Debian's Chromium (over
// the DevTools protocol) or Debian's Firefox ESR (over WebDriver BiDi, with
// a sound server of its own), the site folder served on 127.0.0.1.
//
//   node web-tests.mjs SITE_DIR [chromium|firefox|PATH_OF_EITHER]
//
// A whole run started by a synthetic click (what the canvas shows, the end,
// the console's frame-rate reports and their pacing, the sound the page
// plays), played again and ended early with Escape, the sound without an
// AudioWorklet, a data file the server does not have, and a browser without
// WebAssembly. Ends with a line "N passed, N failed[, N skipped] (ENGINE)".
import fs from 'node:fs';
import path from 'node:path';

import { ENGINES, engineOf, launchBrowser, soundServerFor, stopSoundServer } from './browsers.mjs';
import * as judge from './judge.mjs';
import { checksFor, sleep, waitFor } from './checks.mjs';
import { centreOf, devtools, follow, isReport } from './page-state.mjs';
import { serve } from './serve.mjs';
import { cpuSeconds } from './process-cpu.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const { engine, executable } = engineOf(process.argv[3]);
const browserName = ENGINES[engine].name;

// The browser as a user has it, headless, in a profile of its own, nothing
// granted: sound starts as a viewer's does, on the click, and a page out of
// sight is slowed as anywhere. The pacing's stand-in keeps time in a browser
// of its own, where it is the page in front.
const launch = (options) => launchBrowser(engine, executable, options);

// Times here are read from the monotonic clock (performance.now): the wall
// clock can be set during a run (a virtual machine resumed from a snapshot)
// while the page's own clock goes on unmoved.
const { check, summary } = checksFor(engine);

// The page, ready to play (or failed), followed through its console.
async function openPage(browser, url) {
  const page = await browser.newPage();
  const watch = follow(page);
  await page.goto(url);
  await watch.until((s) => ['ready', 'failed'].includes(s.state), 30000);
  return { page, log: watch.log, watch };
}

// What the page last said of itself; `button` the overlay's button (read
// once the page has been clicked: a script run in the page would count as a
// gesture).
const stateOf = async (page, watch) => {
  const s = watch.last;
  const button = await page.evaluate(() => document.getElementById('play').hidden ? ''
    : document.getElementById('play').textContent);
  return { state: s.state, error: s.error, exitStatus: s.exitStatus, message: s.message, button,
           overlay: s.message !== '' };
};

// When the run whose console lines start at `from` drew its first frame
// (performance.now's ms), as its first report shows; null if no report came
// within `timeoutMs`.
async function firstFrame(watch, from, timeoutMs) {
  const reported = () => watch.log.slice(from).find(isReport);
  if (!await waitFor(reported, timeoutMs))
    return null;
  return reported().at - judge.REPORT_INTERVAL_S * 1000;
}

// Escape held until the page has seen it, which it shows by its state
// leaving 'playing': the program reads the keyboard's state once a frame, so
// a press and release both between two reads (a slow frame on a busy
// machine) would go unseen. The state that followed, or null after
// `timeoutMs`.
async function holdEscapeUntilItEnds(page, watch, since, timeoutMs) {
  await page.keyboard.down('Escape');
  const end = await watch.until((x) => x.state !== 'playing', timeoutMs, since);
  await page.keyboard.up('Escape');
  return end;
}

// The console's lines of one run as frame-rate reports: every line a bare
// number, in pairs.
function reportsOf(log, expect) {
  const lines = log.filter((l) => l.type === 'log').map((l) => l.text);
  for (const line of lines)
    expect(/^\d+$/.test(line), `console line is not a bare number: ${JSON.stringify(line)}`);
  expect(lines.length % 2 === 0, `${lines.length} report lines, not pairs`);
  const reports = [];
  for (let i = 0; i + 1 < lines.length; i += 2)
    reports.push({ frames: Number(lines[i]), seconds: Number(lines[i + 1]) });
  return reports;
}

const server = await serve(site);
const soundServer = await soundServerFor(engine);
if (soundServer)
  console.log(`      the sound server started in ${soundServer.seconds.toFixed(1)} s`);
const { browser, close, seconds: launchSeconds } = await launch();
console.log(`      ${browserName} started in ${launchSeconds.toFixed(1)} s`);
let wholeRunPage = null;

await check('a click starts it; chase, explosion and finale in turn; it ends by itself and says so; ' +
            'reports in the console at 30 a second; the music and the impact in its sound', async (expect) => {
  const { page, log, watch } = await openPage(browser, server.url);
  wholeRunPage = { page, watch };
  expect(watch.last.state === 'ready', `not ready to play: ${JSON.stringify(watch.last)}`);

  // The stand-in, paced beside the demo in a browser of its own (behind
  // the demo's page in the same browser it would be slowed as out of sight).
  const pacer = await launch();
  const standIn = (await pacer.browser.pages())[0] || await pacer.browser.newPage();
  await standIn.goto('about:blank');
  await standIn.evaluate(judge.pageStandIn);

  const pid = browser.process().pid;
  const cpu0 = cpuSeconds(pid), soundCpu0 = soundServer?.cpu();
  const before = watch.states.length;
  await page.mouse.click(400, 300);
  await watch.until((x) => !['ready', 'loading'].includes(x.state), 30000, before);
  let s = await stateOf(page, watch);
  expect(s.state === 'playing', `after the click: ${JSON.stringify(s)}`);
  expect(!s.overlay, 'the overlay still covers the canvas');
  // The pictures to judge the canvas by, once the click has started it.
  expect(await page.evaluate(judge.pageLoadPictures), 'the reference pictures did not load');
  await page.evaluate(`window.__scores = ${judge.pageScores.toString()}`);

  // Each moment looked for over a stretch of seconds after the first frame
  // (the demo's clock starts there, however long the page took to load it);
  // the best score kept.
  const started = await firstFrame(watch, 0, 30000);
  expect(started !== null, 'no frame-rate report within 30 s of the click');
  const moments = judge.MOMENTS;
  const best = { chase: -1, explosion: -1, finale: -1 };
  let finaleBlack = false;
  for (let at = moments.chase[0]; started !== null && at <= moments.finale[1] && watch.last.state === 'playing';
       at += 0.1) {
    const wait = started + at * 1000 - performance.now();
    if (wait > 0)
      await sleep(wait);
    const now = Object.keys(moments).filter((m) => at >= moments[m][0] && at <= moments[m][1]);
    const scores = await page.evaluate((names) => window.__scores(names), now);
    for (const m of now)
      if (scores[m] > best[m]) {
        best[m] = scores[m];
        if (m === 'finale')
          finaleBlack = scores.finaleMostlyBlack;
      }
  }
  const end = await watch.until((x) => x.state !== 'playing' && x.state !== 'loading', 45000,
    watch.states.findIndex((x) => x.state === 'playing'));
  const ended = end ? end.at : performance.now();
  const cpu = cpuSeconds(pid) - cpu0, soundCpu = soundServer ? soundServer.cpu() - soundCpu0 : 0;
  const standInReports = await standIn.evaluate(() => window.__standIn);
  await pacer.close();

  expect(best.chase > judge.CHASE_COLOURS, `no shot of the chase (${best.chase} colours)`);
  expect(best.explosion > judge.EXPLOSION_SHOWN, `no shot of the explosion (${best.explosion})`);
  expect(best.finale > judge.TITLE_SHOWN, `no shot of the finale (${best.finale})`);
  expect(finaleBlack, 'the finale is not mostly black');

  s = await stateOf(page, watch);
  const seconds = (ended - (started ?? ended)) / 1000;
  expect(s.state === 'ended' && s.exitStatus === 0, `at the end: ${JSON.stringify(s)}`);
  expect(s.message === 'The demo has ended.' && s.button === 'Play again', `the page says: ${JSON.stringify(s)}`);
  // The demo's clock waits while its sound starves (the page held up on a
  // busy machine): that time lengthens the run.
  const starvedS = await page.evaluate(() => window.nukechase.sound.starved / window.nukechase.sound.context.sampleRate);
  expect(seconds >= judge.SHORTEST_RUN_S && seconds - starvedS <= judge.LONGEST_RUN_S,
         `ended ${seconds.toFixed(1)} s after the first frame (${starvedS.toFixed(2)} s of it starved sound)`);
  const errors = log.filter((l) => l.type === 'error' || l.type === 'pageerror');
  expect(errors.length === 0, `errors: ${JSON.stringify(errors.map((l) => l.text))}`);

  const reports = reportsOf(log, expect);
  expect(reports.length >= 55, `${reports.length} reports`);
  const pacing = judge.pacingProblems(reports, standInReports);
  for (const p of pacing.problems)
    expect(false, p);

  const sound = await page.evaluate(() => {
    const s = window.nukechase.sound;
    return { kind: s.kind, state: s.context.state, rate: s.context.sampleRate, loudness: s.loudness,
             queued: s.queued, consumed: s.consumed, starved: s.starved, lead: s.lead };
  });
  expect(sound.kind === 'worklet', `sound through ${sound.kind}`);
  expect(sound.state === 'running', `the audio context is ${sound.state}`);
  const rms = sound.loudness;
  expect(rms.length > 500, `${rms.length / 10} s of sound played`);
  const t0 = judge.musicStart(rms);
  expect(t0 >= 0, 'silent throughout');
  expect(t0 < judge.LATEST_MUSIC_START_S, `silent until ${t0} s`);
  const J = judge.JUDGING;
  expect(judge.median(rms, t0 + J.music_from_s, t0 + J.music_to_s) > J.music_rms, 'the music stops at once');
  expect(judge.peak(rms, t0 + J.impact_from_s, t0 + J.impact_to_s) >
         J.impact_rise * judge.median(rms, t0 + J.impact_quiet_from_s, t0 + J.impact_from_s), 'no impact');
  expect(judge.peak(rms, t0 + J.finale_sound_from_s, t0 + J.finale_sound_to_s) >
         J.finale_sound_rise * judge.median(rms, t0 + J.finale_quiet_from_s, t0 + J.finale_sound_from_s),
         'no finale sound');

  console.log(`      shots: chase ${best.chase} colours, explosion ${best.explosion.toFixed(3)}, ` +
              `finale ${best.finale.toFixed(3)}; ended after ${seconds.toFixed(1)} s`);
  console.log(`      pacing: typical ${pacing.got.typical}, ${pacing.got.rate.toFixed(2)}/s; stand-in typical ` +
              `${pacing.allowed.typical}, ${pacing.allowed.rate.toFixed(2)}/s`);
  console.log(`      sound: ${sound.kind} at ${sound.rate} Hz, ${(sound.queued / sound.rate).toFixed(1)} s mixed, ` +
              `music from ${t0} s, ${sound.starved} frames starved, lead ${sound.lead} frames`);
  console.log(`      ${browserName}'s CPU over the run: ${(100 * cpu / seconds).toFixed(1)} % of one core ` +
              `(${cpu.toFixed(1)} s in ${seconds.toFixed(1)} s)` +
              (soundServer ? `; the sound server's ${(100 * soundCpu / seconds).toFixed(1)} %` : ''));
});

await check('Play again makes a new instance of the program, the old one collected; Escape ends it early ' +
            'and the page says "Stopped."; at the end Escape, Shift and Alt start nothing', async (expect) => {
  expect(wholeRunPage !== null, 'no page of a whole run');
  const { page, watch } = wholeRunPage;
  const before = watch.last.instance;
  const from = watch.log.length;
  await page.mouse.click(...await centreOf(page, '#play'));
  const playing = await watch.until((x) => x.state === 'playing' && x.instance === before + 1, 30000);
  expect(playing, `no new instance: ${JSON.stringify(watch.last)}`);
  expect(await firstFrame(watch, from, 30000) !== null, 'no frame-rate report within 30 s of Play again');
  let s = await stateOf(page, watch);
  expect(s.state === 'playing', `at its first report: ${JSON.stringify(s)}`);
  const pressed = performance.now();
  const end = await holdEscapeUntilItEnds(page, watch, watch.states.indexOf(playing), 10000);
  s = await stateOf(page, watch);
  expect(s.state === 'ended' && s.exitStatus === 0 && s.message === 'Stopped.',
         `after Escape: ${JSON.stringify(s)}`);
  expect(end && end.at - pressed < 3000, 'it took more than 3 s to end');
  expect(reportsOf(watch.log.slice(from), expect).length >= 1, 'no frame-rate report in the console');

  // Keys that are no gesture, or the way out of the page (Alt+Tab), at the end screen.
  // What must not happen has no sign to wait for: a start would show
  // within this time as a state line.
  const ended = watch.states.length;
  for (const key of ['Escape', 'Shift', 'Alt'])
    await page.keyboard.press(key, { delay: 100 });
  await sleep(1500);
  const restarted = watch.states.slice(ended).filter((x) => x.state !== 'ended');
  expect(restarted.length === 0, `a key at the end screen started it: ${JSON.stringify(restarted[0])}`);

  // Chromium: the first run's program, its memory and all, collected once
  // a collection is forced. WebDriver BiDi has no way to force one: in
  // Firefox the check proves the new instance only.
  const cdp = await devtools(page);
  if (cdp) {
    for (let i = 0; i < 3 && !watch.collected.includes(before); i++) {
      await cdp.send('HeapProfiler.collectGarbage');
      await sleep(500);
    }
    expect(watch.collected.includes(before), `instance ${before} not collected (collected: ${watch.collected})`);
  } else {
    console.log(`      in ${browserName} the old instance's collection is not checked (no forced collection ` +
                `over WebDriver BiDi); instance ${playing?.instance} is new`);
  }
});

await check('a browser without AudioWorklet: the music through the ScriptProcessor', async (expect) => {
  const page = await browser.newPage();
  try {
    // As a page served from an insecure origin has it.
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    });
    const watch = follow(page);
    await page.goto(server.url);
    await watch.until((x) => x.state === 'ready', 30000);
    const before = watch.states.length;
    await page.mouse.click(400, 300);
    await watch.until((x) => x.state === 'playing', 30000, before);
    // Until two seconds of music have been played (or 30 s have passed).
    const soundNow = () => page.evaluate(() => {
      const s = window.nukechase.sound;
      return { kind: s.kind, loudness: s.loudness, queued: s.queued, consumed: s.consumed };
    });
    let sound = await soundNow();
    await waitFor(async () => {
      sound = await soundNow();
      const t0 = judge.musicStart(sound.loudness);
      return t0 >= 0 && sound.loudness.length >= (t0 + judge.JUDGING.music_to_s + 0.2) * 10;
    }, 30000, 250);
    expect(sound.kind === 'script-processor', `sound through ${sound.kind}`);
    const rms = sound.loudness;
    const t0 = judge.musicStart(rms);
    expect(t0 >= 0 && t0 < judge.LATEST_MUSIC_START_S, `music from ${t0} s in ${rms.length / 10} s played`);
    expect(judge.median(rms, t0 + judge.JUDGING.music_from_s, t0 + judge.JUDGING.music_to_s) > judge.JUDGING.music_rms,
           'the music stops at once');
    expect(sound.consumed > 0 && sound.consumed <= sound.queued, `${sound.consumed} of ${sound.queued} frames played`);
  } finally {
    await page.close();
  }
});

await check('a data file the server does not have: the demo\'s own error line in the page', async (expect) => {
  const hidden = await serve(site, { hidden: ['data/rajahdys3.png'] });
  try {
    const { page, watch } = await openPage(browser, hidden.url);
    const before = watch.states.length;
    await page.mouse.click(400, 300);
    await watch.until((x) => !['ready', 'loading', 'playing'].includes(x.state), 30000, before);
    const s = await stateOf(page, watch);
    expect(s.state === 'failed' && s.exitStatus === 1, `state: ${JSON.stringify(s)}`);
    expect(/^nukechase: couldn't load data\/rajahdys3\.png: /.test(s.message), `the page says: ${s.message}`);
    await page.close();
  } finally {
    await hidden.close();
  }
});

await close();

// Browsers that cannot run the program, each a stand-in run before the
// page's scripts: none at all, and one from before WebAssembly's bulk
// memory operations (its compile fails as such a browser's does).
const OLD_BROWSERS = [
  { what: 'no WebAssembly', before: () => { delete window.WebAssembly; }, says: /cannot run WebAssembly/ },
  { what: 'WebAssembly without bulk memory',
    before: () => {
      WebAssembly.compile = () => Promise.reject(new WebAssembly.CompileError(
        'Compiling function #12 failed: invalid numeric opcode: 0xfc0a @+4121'));
    },
    says: /^This browser cannot run nukechase's WebAssembly \(it needs Chrome 75, Firefox 79, Safari 15 or later\)/ },
];
await check('a browser without WebAssembly, or one from before its bulk memory operations: the page says so, ' +
            'and which browsers it needs', async (expect) => {
  const plain = await launch();
  try {
    for (const c of OLD_BROWSERS) {
      const page = await plain.browser.newPage();
      await page.evaluateOnNewDocument(c.before);
      const watch = follow(page);
      await page.goto(server.url);
      await watch.until((x) => ['ready', 'failed'].includes(x.state), 30000);
      const s = await stateOf(page, watch);
      expect(s.state === 'failed' && c.says.test(s.message), `${c.what}: the page says: ${JSON.stringify(s)}`);
      await page.close();
    }
  } finally {
    await plain.close();
  }
});

await server.close();
await stopSoundServer();
process.exit(summary() ? 0 : 1);

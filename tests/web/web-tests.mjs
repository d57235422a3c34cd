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
// WebAssembly. Ends with a line "N passed, N failed".
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { ENGINES, engineOf, launchBrowser, pageErrorText, soundServerFor, stopSoundServer } from './browsers.mjs';
import * as judge from './judge.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const { engine, executable } = engineOf(process.argv[3]);
const browserName = ENGINES[engine].name;

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain',
  '.png': 'image/png', '.ogg': 'audio/ogg',
};

// A static server for `root` on 127.0.0.1, which answers 404 for the paths in `hidden`.
function serve(root, hidden = []) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = path.normalize(url === '/' ? '/index.html' : url).replace(/^\/+/, '');
    const file = path.join(root, rel);
    if (hidden.includes(rel) || !file.startsWith(root + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

const launch = (options) => launchBrowser(engine, executable, options);

// The CPU time (user + system, seconds) of a process and all below it.
function cpuSeconds(pid) {
  const ticks = 100;  // USER_HZ on Linux
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(entry), { ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const below = (p) => {
    total += stats.get(p)?.cpu ?? 0;
    for (const [child, s] of stats)
      if (s.ppid === p)
        below(child);
  };
  below(pid);
  return total / ticks;
}

// Times here are read from the monotonic clock (performance.now): the wall
// clock can be set during a run (a virtual machine resumed from a snapshot)
// while the page's own clock goes on unmoved.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const results = [];
let skipped = 0;
// A check runs in every engine unless it names those it is for
// ({engines: ['chromium'], why: 'the DevTools protocol's lifecycle states'}):
// in the others it is reported as skipped, with why.
async function check(name, body, { engines = Object.keys(ENGINES), why = '' } = {}) {
  if (!engines.includes(engine)) {
    console.log(`skipped  ${name} (in ${browserName}: ${why || `only for ${engines.join(', ')}`})`);
    skipped++;
    return;
  }
  const problems = [];
  const expect = (ok, what) => { if (!ok) problems.push(what); };
  const started = performance.now();
  try {
    await body(expect);
  } catch (e) {
    problems.push(`threw: ${e.stack || e}`);
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  results.push(problems.length === 0);
  console.log(`${problems.length ? 'FAILED' : 'ok'}  ${name} (${seconds} s)`);
  for (const p of problems)
    console.log(`      ${p}`);
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push({ type: m.type(), text: m.text(), at: performance.now() }));
  page.on('pageerror', (e) => log.push({ type: 'pageerror', text: pageErrorText(e), at: performance.now() }));
  await page.goto(url);
  await page.waitForFunction(() => ['ready', 'failed'].includes(window.nukechase?.state), { timeout: 30000 });
  return { page, log };
}

const stateOf = (page) => page.evaluate(() => ({
  state: window.nukechase.state, error: window.nukechase.error, exitStatus: window.nukechase.exitStatus,
  message: document.getElementById('message').textContent,
  button: document.getElementById('play').hidden ? '' : document.getElementById('play').textContent,
  overlay: !document.getElementById('overlay').hidden,
}));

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
  const { page, log } = await openPage(browser, server.url);
  wholeRunPage = page;
  let s = await stateOf(page);
  expect(s.state === 'ready', `not ready to play: ${JSON.stringify(s)}`);
  expect(await page.evaluate(judge.pageLoadPictures), 'the reference pictures did not load');
  await page.evaluate(`window.__scores = ${judge.pageScores.toString()}`);

  // The stand-in, in a page of its own behind the demo's, paced beside it
  // (the browser's timers are not slowed for pages out of sight here).
  const standIn = await browser.newPage();
  await standIn.goto('about:blank');
  await standIn.evaluate(judge.pageStandIn);
  await page.bringToFront();

  const pid = browser.process().pid;
  const cpu0 = cpuSeconds(pid), soundCpu0 = soundServer?.cpu();
  const clicked = performance.now();
  await page.mouse.click(400, 300);
  await page.waitForFunction(() => window.nukechase.state !== 'loading', { timeout: 30000 });
  s = await stateOf(page);
  expect(s.state === 'playing', `after the click: ${JSON.stringify(s)}`);
  expect(!s.overlay, 'the overlay still covers the canvas');

  // Each moment looked for over a stretch of seconds after the click; the
  // best score kept (a busy machine may load a second later).
  const moments = { chase: [19.5, 20.5], explosion: [35, 38], finale: [38.5, 41] };
  const best = { chase: -1, explosion: -1, finale: -1 };
  let finaleBlack = false;
  for (let at = 19.5; at <= 41 && (await stateOf(page)).state === 'playing'; at += 0.1) {
    const wait = clicked + at * 1000 - performance.now();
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
  await page.waitForFunction(() => window.nukechase.state !== 'playing', { timeout: 45000, polling: 100 });
  const ended = performance.now();
  const cpu = cpuSeconds(pid) - cpu0, soundCpu = soundServer ? soundServer.cpu() - soundCpu0 : 0;
  const standInReports = await standIn.evaluate(() => window.__standIn);
  await standIn.close();

  expect(best.chase > judge.CHASE_COLOURS, `no shot of the chase (${best.chase} colours)`);
  expect(best.explosion > judge.EXPLOSION_SHOWN, `no shot of the explosion (${best.explosion})`);
  expect(best.finale > judge.TITLE_SHOWN, `no shot of the finale (${best.finale})`);
  expect(finaleBlack, 'the finale is not mostly black');

  s = await stateOf(page);
  const seconds = (ended - clicked) / 1000;
  expect(s.state === 'ended' && s.exitStatus === 0, `at the end: ${JSON.stringify(s)}`);
  expect(s.message === 'The demo has ended.' && s.button === 'Play again', `the page says: ${JSON.stringify(s)}`);
  expect(seconds >= 57 && seconds <= 61, `ended ${seconds.toFixed(1)} s after the click`);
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
  expect(judge.median(rms, t0 + 0.2, t0 + 2) > 100, 'the music stops at once');
  expect(judge.peak(rms, t0 + 31.5, t0 + 34) > 2 * judge.median(rms, t0 + 28, t0 + 31.5), 'no impact');
  expect(judge.peak(rms, t0 + 36.5, t0 + 39.5) > 1.5 * judge.median(rms, t0 + 35, t0 + 36.5), 'no finale sound');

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

await check('Play again starts a fresh run; Escape ends it early and the page says so', async (expect) => {
  const page = wholeRunPage;
  expect(page !== null, 'no page of a whole run');
  const log = [];
  page.on('console', (m) => log.push({ type: m.type(), text: m.text() }));
  await page.click('#play');
  await page.waitForFunction(() => window.nukechase.state === 'playing', { timeout: 30000 });
  await sleep(2500);
  let s = await stateOf(page);
  expect(s.state === 'playing', `2.5 s after Play again: ${JSON.stringify(s)}`);
  const pressed = performance.now();
  await page.keyboard.down('Escape');
  await sleep(400);
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => window.nukechase.state !== 'playing', { timeout: 10000 });
  s = await stateOf(page);
  expect(s.state === 'ended' && s.exitStatus === 0 && s.message === 'The demo has ended.',
         `after Escape: ${JSON.stringify(s)}`);
  expect(performance.now() - pressed < 3000, 'it took more than 3 s to end');
  const plays = await page.evaluate(() => window.nukechase.plays);
  expect(plays === 2, `${plays} plays`);
  expect(reportsOf(log, expect).length >= 1, 'no frame-rate report in the console');
});

await check('a browser without AudioWorklet: the music through the ScriptProcessor', async (expect) => {
  const page = await browser.newPage();
  try {
    // As a page served from an insecure origin has it.
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.nukechase?.state === 'ready', { timeout: 30000 });
    await page.mouse.click(400, 300);
    await page.waitForFunction(() => window.nukechase.state === 'playing', { timeout: 30000 });
    await sleep(5000);
    const sound = await page.evaluate(() => {
      const s = window.nukechase.sound;
      return { kind: s.kind, loudness: s.loudness, queued: s.queued, consumed: s.consumed };
    });
    expect(sound.kind === 'script-processor', `sound through ${sound.kind}`);
    const rms = sound.loudness;
    const t0 = judge.musicStart(rms);
    expect(t0 >= 0 && t0 < judge.LATEST_MUSIC_START_S, `music from ${t0} s in ${rms.length / 10} s played`);
    expect(judge.median(rms, t0 + 0.2, t0 + 2) > 100, 'the music stops at once');
    expect(sound.consumed > 0 && sound.consumed <= sound.queued, `${sound.consumed} of ${sound.queued} frames played`);
  } finally {
    await page.close();
  }
});

await check('a data file the server does not have: the demo\'s own error line in the page', async (expect) => {
  const hidden = await serve(site, ['data/rajahdys3.png']);
  try {
    const { page } = await openPage(browser, hidden.url);
    await page.mouse.click(400, 300);
    await page.waitForFunction(() => !['loading', 'playing'].includes(window.nukechase.state), { timeout: 30000 });
    const s = await stateOf(page);
    expect(s.state === 'failed' && s.exitStatus === 1, `state: ${JSON.stringify(s)}`);
    expect(/^nukechase: couldn't load data\/rajahdys3\.png: /.test(s.message), `the page says: ${s.message}`);
    await page.close();
  } finally {
    await hidden.close();
  }
});

await close();

await check('a browser without WebAssembly: the page says so', async (expect) => {
  const plain = await launch();
  try {
    const page = await plain.browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(server.url);
    await page.waitForFunction(() => ['ready', 'failed'].includes(window.nukechase?.state), { timeout: 30000 });
    const s = await stateOf(page);
    expect(s.state === 'failed' && /cannot run WebAssembly/.test(s.message), `the page says: ${JSON.stringify(s)}`);
  } finally {
    await plain.close();
  }
});

await server.close();
await stopSoundServer();
const passed = results.filter((r) => r).length;
console.log(`${passed} passed, ${results.length - passed} failed${skipped ? `, ${skipped} skipped` : ''} ` +
            `(${browserName})`);
process.exit(passed === results.length ? 0 : 1);

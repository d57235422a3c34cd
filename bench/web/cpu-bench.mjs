// The browser's CPU for each frame the demo's page shows, against the floor
// page (bench/web/floor/: a prepared picture put on the same canvas 30 times
// a second and a tone through an AudioWorklet at 44100 Hz), in one browser
// session, the two taking turns.
//
//   node cpu-bench.mjs SITE_DIR [--engine chromium|firefox] [--rounds N] [--seconds S]
//
// The CPU is that of all the browser's processes (user + system time from
// /proc, summed over its process tree), read each time a page writes a
// frame-rate report to the console (frames put in the last second), so the
// frames and the CPU time are counted over the same stretch: from the
// report SKIP seconds after the click to the one S seconds later. Prints
// every run, then the medians and their ratio against the target. A
// measurement, not a test: it exits 0 whatever the ratio.
//
// Engines: Chromium and Firefox, launched as the tests launch them
// (tests/web/browsers.mjs: Firefox with the sound server it needs to run an
// AudioContext at all).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ENGINES, launchBrowser, stopSoundServer } from '../../tests/web/browsers.mjs';
import { cpuSeconds } from '../../tests/web/process-cpu.mjs';
import { serve } from '../../tests/web/serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const engine = option('engine', 'chromium');
if (!ENGINES[engine]) {
  console.error(`cpu-bench: no engine '${engine}' (${Object.keys(ENGINES).join(', ')})`);
  process.exit(2);
}
const rounds = Number(option('rounds', 3));
const seconds = Number(option('seconds', 40));
const SKIP = 4;  // seconds after the click left out: loading, the first frames
const TARGET = 1.3;
const site = path.resolve(args[0] || 'build-web/site');
const floor = path.join(root, 'bench/web/floor');

// The browser as the tests launch it (Firefox with its sound server).
const launch = () => launchBrowser(engine, process.env[engine.toUpperCase()] || ENGINES[engine].executable);

// The machine's CPU (all processes, seconds) from /proc/stat: how busy the
// neighbours were.
function machineSeconds() {
  const [, ...ticks] = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).map(Number);
  return { busy: (ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6]) / 100, all: ticks.slice(0, 8).reduce((a, b) => a + b) / 100 };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One run of a page: opened, clicked on Play, measured over `seconds`.
async function run(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 960 });
  const reports = [];  // { frames, cpu, at } at each report
  let pending = null;
  // Chromium also says where its page's main thread spent the time: in
  // scripts (the page's JavaScript and the WebAssembly program), and in all
  // its tasks (scripts, style, layout, paint).
  const cdp = engine === 'chromium' ? await page.createCDPSession() : null;
  if (cdp)
    await cdp.send('Performance.enable');
  const metrics = async () => {
    if (!cdp)
      return null;
    const got = {};
    for (const { name, value } of (await cdp.send('Performance.getMetrics')).metrics)
      got[name] = value;
    return got;
  };
  page.on('console', (m) => {
    if (m.type() !== 'log' || !/^\d+$/.test(m.text()))
      return;
    if (pending === null) {
      pending = Number(m.text());
    } else {
      reports.push({ frames: pending, cpu: cpuSeconds(pid), machine: machineSeconds(), at: performance.now(),
                     metrics: metrics().catch(() => null) });
      pending = null;
    }
  });
  const pid = browser.process().pid;
  await page.goto(url);
  const ready = () => page.$eval('#play', (b) => !b.hidden && b.offsetWidth > 0).catch(() => false);
  for (const end = performance.now() + 30000; !(await ready()) && performance.now() < end;)
    await sleep(200);
  const box = await (await page.$('#play')).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const clicked = performance.now();
  while (performance.now() - clicked < (SKIP + seconds + 2) * 1000)
    await sleep(500);
  await page.close();
  const inside = reports.filter((r) => r.at - clicked >= SKIP * 1000 && r.at - clicked <= (SKIP + seconds) * 1000);
  if (inside.length < 3)
    throw new Error(`${url}: ${inside.length} frame-rate reports in ${seconds} s`);
  const [first, last] = [inside[0], inside[inside.length - 1]];
  const frames = inside.slice(1).reduce((sum, r) => sum + r.frames, 0);
  const wall = (last.at - first.at) / 1000;
  const machine = (last.machine.busy - first.machine.busy) / ((last.machine.all - first.machine.all) / os.cpus().length);
  const [m0, m1] = [await first.metrics, await last.metrics];
  const perFrame = (name) => (m0 && m1 ? 1000 * (m1[name] - m0[name]) / frames : NaN);
  return { msPerFrame: 1000 * (last.cpu - first.cpu) / frames, fps: frames / wall, load: (last.cpu - first.cpu) / wall,
           machine, script: perFrame('ScriptDuration'), task: perFrame('TaskDuration') };
}

const server = await serve({ '/demo/': site, '/floor/': floor });
const { browser, close } = await launch();
const results = { demo: [], floor: [] };
try {
  console.log(`${engine}: ${rounds} rounds, ${seconds} s of each page a round`);
  for (let round = 1; round <= rounds; round++) {
    // The two take turns, each starting every other round.
    const order = round % 2 ? ['demo', 'floor'] : ['floor', 'demo'];
    for (const kind of order) {
      const r = await run(browser, `${server.origin}/${kind}/`);
      results[kind].push(r);
      console.log(`round ${round} ${kind.padEnd(5)} ${r.msPerFrame.toFixed(2).padStart(6)} ms of CPU a frame, ` +
                  `${r.fps.toFixed(1)} frames/s, the browser at ${(100 * r.load).toFixed(0)} % of a core, ` +
                  `the machine ${r.machine.toFixed(2)} of ${os.cpus().length} cores busy` +
                  (Number.isNaN(r.script) ? '' : `; its main thread ${r.task.toFixed(2)} ms a frame, ` +
                                                 `${r.script.toFixed(2)} ms of it in scripts`));
    }
  }
} finally {
  await close();
  await server.close();
  await stopSoundServer();
}
const median = (v) => { v = [...v].sort((a, b) => a - b); return v.length % 2 ? v[v.length >> 1] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2; };
const demo = median(results.demo.map((r) => r.msPerFrame));
const base = median(results.floor.map((r) => r.msPerFrame));
const ratios = results.demo.map((r, i) => r.msPerFrame / results.floor[i].msPerFrame);
console.log(`${engine}: the demo's page ${demo.toFixed(2)} ms of CPU a frame, the floor ${base.toFixed(2)} ms: ` +
            `${(demo / base).toFixed(2)}x (round by round ${ratios.map((x) => x.toFixed(2)).join(' ')}; target ${TARGET}x)`);

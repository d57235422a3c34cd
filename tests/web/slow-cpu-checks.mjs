// A slow phone's CPU, as viewer-tests.mjs runs it: Chromium's CPU slowed
// through the DevTools protocol (Emulation.setCPUThrottlingRate: it grants
// nothing, it only slows). The page gives up pictures, never sound: the
// output never waits for sound (the frames it played as silence, counted
// by the page, nukechase-sync's `starved`), and the demo keeps its own
// time. Read from the console (page-state.mjs, with ?trace); started by a
// real click.
import { performance } from 'node:perf_hooks';

import { observe } from './checks.mjs';
import { centreOf, devtools, follow, isReport } from './page-state.mjs';

const playingWithSound = (s) => s.state === 'playing' && s.context === 'running' && s.held === '';
const ENDS_FROM_S = 57.5, ENDS_BY_S = 60;   // the demo's own clock at its end (58.6 s)

// Slowed `cpu` times from the page's start, a run clicked and followed
// `seconds` long (or to its end, when null). Returns what the run said:
// { playing, end, syncs, pictures } or null when it did not play.
async function slowRun(browser, url, cpu, seconds) {
  const page = await browser.newPage();
  try {
    const cdp = await devtools(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
    const watch = follow(page);
    await page.goto(url + '?trace');
    if (!await watch.until((s) => s.state === 'ready', 60000))
      return null;
    const from = watch.states.length;
    await page.mouse.click(...await centreOf(page, '#play'));
    const playing = await watch.until(playingWithSound, 20000, from);
    if (!playing)
      return null;
    let end = null;
    if (seconds === null) {
      end = await watch.until((s) => s.state !== 'playing', 90000, watch.states.indexOf(playing));
    } else {
      await observe(seconds * 1000 - (performance.now() - playing.at));
    }
    const syncs = watch.syncs.filter((s) => s.instance === playing.instance);
    // The frame-rate reports come in pairs: the frames of the last second,
    // then the demo's second.
    const numbers = watch.log.filter((l) => l.at > playing.at && isReport(l)).map((l) => Number(l.text));
    const frames = numbers.filter((_, i) => i % 2 === 0);
    const fps = frames.length ? frames.reduce((a, b) => a + b, 0) / frames.length : 0;
    return { playing, end, syncs, fps };
  } finally {
    await page.close();
  }
}

// The checks, for viewer-tests.mjs: `check` its checksFor's, `browser()`
// the browser it has now, `url` the site's address.
export async function slowCpuChecks({ check, browser, url }) {
  const rows = [
    { cpu: 4, seconds: null, what: 'a whole run' },
    { cpu: 6, seconds: 20, what: 'its first 20 s' },
  ];
  await check(`a slow CPU gives up pictures, never sound: slowed 4x, a whole run with no gap in the sound, ending ` +
              `after ${ENDS_FROM_S} to ${ENDS_BY_S} s of its own; slowed 6x, its first 20 s with no gap`,
  async (expect) => {
    for (const row of rows) {
      const run = await slowRun(browser(), url, row.cpu, row.seconds);
      expect(run, `slowed ${row.cpu}x: no run with sound`);
      if (!run)
        continue;
      const last = run.syncs[run.syncs.length - 1];
      const starved = last ? last.starved : NaN;
      const rate = last ? last.rate : 0;
      const own = last ? last.clock / 1000 : 0;
      // Where the sound starved first, on the demo's clock.
      const gap = run.syncs.find((s) => s.starved > 0);
      expect(starved === 0, `slowed ${row.cpu}x: ${starved} frames of silence while the output waited for sound ` +
             `(${(starved / rate * 1000).toFixed(0)} ms${gap ? `, from about ${(gap.clock / 1000).toFixed(1)} s` : ''})`);
      if (row.seconds === null) {
        expect(run.end && run.end.state === 'ended', `slowed ${row.cpu}x: no end (${JSON.stringify(run.end)})`);
        expect(own >= ENDS_FROM_S && own <= ENDS_BY_S, `slowed ${row.cpu}x: ended after ${own.toFixed(1)} s of its own`);
      }
      const wall = ((run.end ? run.end.at : performance.now()) - run.playing.at) / 1000;
      console.log(`      slowed ${row.cpu}x, ${row.what}: ${starved} frames starved (${(starved / rate * 1000).toFixed(0)} ` +
                  `ms), ${own.toFixed(1)} s of its own in ${wall.toFixed(1)} s, ${run.fps.toFixed(1)} frames a second`);
    }
  }, { engines: ['chromium'], why: 'the CPU is slowed through the DevTools protocol' });
}

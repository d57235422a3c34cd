// The checks of one test program in one engine: each prints "ok" or
// "FAILED" with its time and what went wrong, and the last line counts them
// ("N passed, N failed[, N skipped] (Engine)"), which is how CI reads a run.
import { ENGINES, browserStuck } from './browsers.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A window of observation: the page goes on as it will for `ms` (none if
// not above 0), and what it did meanwhile is what a check judges. Not a
// wait for something to happen: that is waitFor, or a watch's until.
export const observe = (ms) => sleep(Math.max(0, ms));

// What `test` (sync or async) gives once it is truthy, looked at every
// `everyMs`; null after `ms`.
export async function waitFor(test, ms, everyMs = 50) {
  const until = performance.now() + ms;
  for (;;) {
    const got = await test();
    if (got || performance.now() >= until)
      return got || null;
    await sleep(everyMs);
  }
}

// `recover`, if given, starts the test program's browser again: a check
// during which the browser stopped answering any command is run once more
// in a fresh one, and says so. What the page does is judged in the second
// run as in the first.
export function checksFor(engine, { recover = null } = {}) {
  const browserName = ENGINES[engine].name;
  const results = [];
  let skipped = 0;

  // A check runs in every engine unless it names those it is for
  // ({engines: ['chromium'], why: "the DevTools protocol's lifecycle states"}):
  // in the others it is reported as skipped, with why.
  // NUKECHASE_WEB_ALL_CHECKS=1 runs them in every engine all the same.
  // NUKECHASE_WEB_CHECKS=TEXT runs only the checks whose name holds TEXT
  // (a regular expression, any case), and says nothing of the others.
  const only = process.env.NUKECHASE_WEB_CHECKS ? new RegExp(process.env.NUKECHASE_WEB_CHECKS, 'i') : null;
  async function check(name, body, { engines = Object.keys(ENGINES), why = '' } = {}) {
    if (only && !only.test(name))
      return;
    if (!engines.includes(engine) && !process.env.NUKECHASE_WEB_ALL_CHECKS) {
      console.log(`skipped  ${name} (in ${browserName}: ${why || `only for ${engines.join(', ')}`})`);
      skipped++;
      return;
    }
    let problems = [];
    const expect = (ok, what) => { if (!ok) problems.push(what); };
    const started = performance.now();
    for (let attempt = 1; attempt <= 2; attempt++) {
      try {
        await body(expect);
      } catch (e) {
        if (attempt === 1 && recover && browserStuck(e)) {
          console.log(`      ${browserName} stopped answering (${String(e.message).split('\n')[0]}); ` +
                      'started again, and the check run again');
          problems = [];
          await recover();
          continue;
        }
        problems.push(`threw: ${e.stack || e}`);
      }
      break;
    }
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    results.push(problems.length === 0);
    console.log(`${problems.length ? 'FAILED' : 'ok'}  ${name} (${seconds} s)`);
    for (const p of problems)
      console.log(`      ${p}`);
  }

  // The closing line; true when every check that ran passed.
  function summary() {
    const passed = results.filter((r) => r).length;
    console.log(`${passed} passed, ${results.length - passed} failed${skipped ? `, ${skipped} skipped` : ''} ` +
                `(${browserName})`);
    return passed === results.length;
  }

  return { check, summary, browserName };
}

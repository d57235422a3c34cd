// The output clock (web/page/output-clock.js) against a simulated audio
// context whose currentTime moves as browsers move it: a block of output
// at a time, standing still in between, read by a page whose reads come
// when its thread is free. For each case: when the clock says the output
// made a moment of the context, how far it has got between two steps, and
// when the viewer hears a moment (the latency as the browser tells it).
import assert from 'node:assert/strict';
import test from 'node:test';

import { OutputClock } from '../../web/page/output-clock.js';

const PAGE_START_MS = 5000;   // the page's clock when the context starts
const RUN_MS = 1500;          // how long each case reads the clock
const CHROMIUM_STEP_MS = 128 / 44100 * 1000;   // a render quantum

// A context whose output makes a block every `stepMs` from PAGE_START_MS
// on: at the moment it makes a block, currentTime jumps to the block's
// end. So the moment `s` of the context is made (the block that ends
// there) at PAGE_START_MS + s * 1000 - stepMs.
function sawTooth(stepMs, latency = {}) {
  const ctx = {
    state: 'running', nowMs: 0, ...latency,
    get currentTime() {
      const blocks = Math.floor((this.nowMs - PAGE_START_MS) / stepMs) + 1;
      return Math.max(0, blocks) * stepMs / 1000;
    },
  };
  return ctx;
}
const madeAtMs = (stepMs, seconds) => PAGE_START_MS + seconds * 1000 - stepMs;

// Reads every `everyMs` (from a little after the start, so that reads and
// steps fall at every phase), every `lateEvery`th read held up `lateMs`.
const CASES = [
  { name: 'Chromium: a step every render quantum, read at 60 a second', stepMs: CHROMIUM_STEP_MS,
    everyMs: 1000 / 60, withinMs: 1, latency: { outputLatency: 0.02 }, latencyMs: 20 },
  { name: 'Firefox over a sound server with an 85 ms period, read 30 times a second', stepMs: 85,
    everyMs: 1000 / 30, withinMs: 3, latency: { outputLatency: 0.04 }, latencyMs: 40 },
  { name: 'a 170 ms period, read every 10 ms', stepMs: 170, everyMs: 10, withinMs: 10,
    latency: { baseLatency: 0.01 }, latencyMs: 10 },
  { name: 'an 85 ms period, every third read late by 60 ms (a busy page)', stepMs: 85, everyMs: 1000 / 30,
    lateEvery: 3, lateMs: 60, withinMs: 3, latency: {}, latencyMs: 0 },
  { name: 'latency from getOutputTimestamp: the context 30 ms behind its clock', stepMs: 85, everyMs: 1000 / 30,
    withinMs: 3, latencyMs: 30, timestamp: 30 },
];

test('the output clock against a saw-tooth of readings', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const ctx = sawTooth(c.stepMs, c.latency);
      if (c.timestamp !== undefined)
        ctx.getOutputTimestamp = () => ({ contextTime: ctx.currentTime - c.timestamp / 1000, performanceTime: ctx.nowMs });
      const clock = new OutputClock(ctx, () => ctx.nowMs);
      const PHASE_MS = 0.37;
      let reads = 0;
      for (let at = PAGE_START_MS + PHASE_MS; at < PAGE_START_MS + RUN_MS; at += c.everyMs) {
        reads++;
        ctx.nowMs = c.lateEvery && reads % c.lateEvery === 0 ? at + c.lateMs : at;
        clock.sample();
        assert.ok(clock.ready(), 'not ready after a reading');
      }
      assert.ok(clock.settled(), `not settled after ${RUN_MS} ms`);
      for (const seconds of [0.5, 1, 1.2]) {
        const madeMs = clock.madeAtMs(seconds);
        assert.ok(Math.abs(madeMs - madeAtMs(c.stepMs, seconds)) <= c.withinMs,
                  `${seconds} s of the context made at ${madeMs.toFixed(2)} ms, not ${madeAtMs(c.stepMs, seconds).toFixed(2)}`);
        assert.ok(Math.abs(clock.heardAtMs(seconds) - madeMs - c.latencyMs) <= 0.001,
                  `heard ${(clock.heardAtMs(seconds) - madeMs).toFixed(2)} ms after it was made, not ${c.latencyMs}`);
      }
      // Between two steps the clock moves on smoothly, the context's time standing still.
      const stepAt = PAGE_START_MS + Math.ceil(RUN_MS / c.stepMs) * c.stepMs;
      const positions = [0.1, 0.5, 0.9].map((part) => {
        ctx.nowMs = stepAt + part * c.stepMs;
        return clock.madeSeconds();
      });
      for (let i = 1; i < positions.length; i++)
        assert.ok(positions[i] > positions[i - 1], `stands still between steps: ${positions}`);
      const halfwayMs = stepAt + 0.5 * c.stepMs - madeAtMs(c.stepMs, 0);
      assert.ok(Math.abs(positions[1] * 1000 - halfwayMs) <= c.withinMs,
                `half a step on it says ${(positions[1] * 1000).toFixed(2)} ms of the context, not ${halfwayMs.toFixed(2)}`);
    });
  }
  await t.test('a context that stops forgets what it saw, and starts afresh when it runs', () => {
    const ctx = sawTooth(85);
    const clock = new OutputClock(ctx, () => ctx.nowMs);
    ctx.nowMs = PAGE_START_MS + 500;
    clock.sample();
    ctx.state = 'suspended';
    clock.sample();
    assert.ok(!clock.ready(), 'ready while the context is suspended');
    ctx.state = 'running';
    ctx.nowMs += 100;
    clock.sample();
    assert.ok(clock.ready() && !clock.settled(), 'a fresh record is not settled at once');
  });
});

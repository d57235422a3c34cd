// The sound queue (web/page/sound-queue.js) that the outputs play: the
// mixer's buffers in, blocks of output out. For each case, the buffers
// pushed, the blocks asked for, and what comes out: the frames of both
// channels, the mixer's frames taken, the output's frames starved.
import assert from 'node:assert/strict';
import test from 'node:test';

import { SoundQueue } from '../../web/page/sound-queue.js';

const LOUDNESS_STEP = 4;
const FULL_SCALE = 32768;
const NEAR = 1e-6;

// A buffer of the mixer: the left channel `frames`, the right its negative.
const buffer = (frames) => [Float32Array.from(frames), Float32Array.from(frames, (x) => -x)];
const range = (from, n) => Array.from({ length: n }, (_, i) => (from + i) / 64);

// What a resampling output plays: between each two of the mixer's frames
// on a straight line, `ratio` of them to one of its own, from silence a
// frame before the first; silence (and starved) once they run out.
function resampled(frames, ratio, count) {
  const from = [0, ...frames];
  const out = [];
  for (let i = 0; i < count; i++) {
    const at = i * ratio, j = Math.floor(at + NEAR);
    out.push(j + 1 < from.length ? from[j] + (from[j + 1] - from[j]) * Math.max(0, at - j) : 0);
  }
  return out;
}

const CASES = [
  { name: 'same rate: a block runs over from one buffer into the next, and the last runs dry',
    buffers: [range(1, 5), range(6, 3)], blocks: [3, 3, 3],
    left: [...range(1, 8), 0], consumed: 8, starved: 1 },
  { name: 'same rate: a block as long as a buffer, buffer after buffer', buffers: [range(1, 4), range(5, 4)],
    blocks: [4, 4], left: range(1, 8), consumed: 8, starved: 0 },
  { name: 'the demo has ended: what runs dry is not starved', buffers: [range(1, 2)], ended: true,
    blocks: [4], left: [...range(1, 2), 0, 0], consumed: 2, starved: 0 },
  { name: 'nothing pushed yet: silence, not starved', buffers: [], blocks: [4], left: [0, 0, 0, 0],
    consumed: 0, starved: 0 },
  { name: 'paused: silence, nothing taken, nothing starved', buffers: [range(1, 4)], paused: true,
    blocks: [4], left: [0, 0, 0, 0], consumed: 0, starved: 0 },
  { name: 'resampled up two to one: every other frame half-way', ratio: 0.5, buffers: [range(1, 3)],
    blocks: [3, 4], left: resampled(range(1, 3), 0.5, 7), consumed: 3, starved: 1 },
  { name: 'resampled from 44100 to 48000 across buffers and blocks', ratio: 44100 / 48000,
    buffers: [range(1, 7), range(8, 5), range(13, 9)], blocks: [5, 8, 6, 5],
    left: resampled(range(1, 21), 44100 / 48000, 24), consumed: 21, starved: 1 },
  { name: 'resampled down from 44100 to 22050: every other frame of the mixer', ratio: 2,
    buffers: [range(1, 6), range(7, 4)], blocks: [3, 3], left: resampled(range(1, 10), 2, 6),
    consumed: 10, starved: 1 },
];

test('the sound queue: blocks over buffers, resampling, running dry', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const queue = new SoundQueue(LOUDNESS_STEP, c.ratio);
      for (const frames of c.buffers)
        queue.push(...buffer(frames));
      queue.ended = !!c.ended;
      queue.paused = !!c.paused;
      const left = [], right = [];
      let starved = 0;
      for (const n of c.blocks) {
        const block = [new Float32Array(n), new Float32Array(n)];
        starved += queue.fill(...block);
        left.push(...block[0]);
        right.push(...block[1]);
      }
      assert.equal(left.length, c.left.length);
      left.forEach((x, i) => assert.ok(Math.abs(x - c.left[i]) < NEAR, `left[${i}] ${x}, not ${c.left[i]}: ${left}`));
      right.forEach((x, i) => assert.ok(Math.abs(x + c.left[i]) < NEAR, `right[${i}] ${x}, not ${-c.left[i]}`));
      assert.equal(queue.consumed, c.consumed, 'the mixer\'s frames taken');
      assert.equal(starved, c.starved, 'starved frames, as fill tells them');
      assert.equal(queue.starved, c.starved, 'starved frames, as the queue counts them');
      // The loudness of what was played, every LOUDNESS_STEP frames, once sound came.
      const played = c.buffers.length && !c.paused ? left : [];
      const expected = [];
      for (let i = 0; i + LOUDNESS_STEP <= played.length; i += LOUDNESS_STEP)
        expected.push(Math.sqrt(played.slice(i, i + LOUDNESS_STEP).reduce((sum, x) => sum + (x * FULL_SCALE) ** 2, 0)
                                / LOUDNESS_STEP));
      const loudness = queue.takeLoudness();
      assert.equal(loudness.length, expected.length, 'loudness measured');
      loudness.forEach((x, i) => assert.ok(Math.abs(x - expected[i]) < 0.01, `loudness ${x}, not ${expected[i]}`));
    });
  }
});

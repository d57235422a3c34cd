// The picture's size on the page (fitPicture, web/page/screen.js): as
// large as the stage allows, its shape kept, in whole device pixels, and
// sharp where that is a whole multiple of 800x600 or within 5 % of one.
// For each case, the stage in CSS pixels and the device's pixels to one:
// the canvas in CSS pixels, in device pixels, and whether it is sharp.
import assert from 'node:assert/strict';
import test from 'node:test';

import { fitPicture } from '../../web/page/screen.js';

const CASES = [
  { name: 'the picture\'s own size', stage: [800, 600], dpr: 1, device: [800, 600], sharp: true },
  { name: 'twice the size, sharp', stage: [1600, 1200], dpr: 1, device: [1600, 1200], sharp: true },
  { name: 'a wide screen: the height sets it, 1.8 times, smooth', stage: [1920, 1080], dpr: 1,
    device: [1440, 1080], sharp: false },
  { name: 'within 5 % of twice: twice, sharp', stage: [1640, 1230], dpr: 1, device: [1600, 1200], sharp: true },
  { name: 'just over 5 % past twice: smooth at 2.125', stage: [1700, 1275], dpr: 1, device: [1700, 1275], sharp: false },
  { name: 'smaller than the picture: smooth, never sharp', stage: [640, 480], dpr: 1, device: [640, 480], sharp: false },
  { name: 'two device pixels to one: 800x600 CSS pixels, each pixel 2x2', stage: [800, 600], dpr: 2,
    device: [1600, 1200], sharp: true },
  { name: 'a ratio of 1.25: twice in device pixels, sharp', stage: [1280, 960], dpr: 1.25, device: [1600, 1200],
    sharp: true },
  { name: 'a ratio of 1.5 on a wide stage: whole device pixels, smooth', stage: [1280, 720], dpr: 1.5,
    device: [1440, 1080], sharp: false },
  { name: 'a ratio of 1.75, near twice: sharp, fractional CSS pixels', stage: [1000, 700], dpr: 1.75,
    device: [1600, 1200], sharp: true },
  { name: 'a phone, portrait, ratio 3: the width sets it, the height rounded to a device pixel', stage: [390, 844],
    dpr: 3, device: [1170, 878], sharp: false },
];

test('the picture fitted to the stage', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const got = fitPicture(...c.stage, c.dpr);
      const device = [got.width * c.dpr, got.height * c.dpr];
      for (const [i, side] of [[0, 'width'], [1, 'height']]) {
        assert.ok(Math.abs(device[i] - c.device[i]) < 1e-6, `${side} ${device[i]} device pixels, not ${c.device[i]}`);
        assert.ok(got[side] <= c.stage[i] + 1e-6, `${side} ${got[side]} past the stage's ${c.stage[i]}`);
      }
      assert.equal(got.sharp, c.sharp, 'sharp');
    });
  }
});

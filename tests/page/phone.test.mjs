// A phone's ways (web/page/phone.js): where the control bar (at the
// bottom) and the notice (at the top) go for a visual viewport, so that
// after a pinch-zoom they are in sight at their usual size (which device
// counts as touch only: texts.test.mjs). For each case, the visual viewport (its
// offset in the layout, its size in the layout's CSS pixels, its zoom), the
// edge, and the point and scale wanted.
import assert from 'node:assert/strict';
import test from 'node:test';

import { placeInView } from '../../web/page/phone.js';

const view = (offsetLeft, offsetTop, width, height, scale) => ({ offsetLeft, offsetTop, width, height, scale });
const CASES = [
  { name: 'no zoom: the bar at the middle of the layout\'s bottom', view: view(0, 0, 390, 844, 1), edge: 'bottom',
    at: [195, 844], scale: 1 },
  { name: 'no zoom: the notice at the middle of the top', view: view(0, 0, 390, 844, 1), edge: 'top',
    at: [195, 0], scale: 1 },
  { name: 'pinched to twice, at the top left: the bar at the bottom of the quarter seen, half size',
    view: view(0, 0, 195, 422, 2), edge: 'bottom', at: [97.5, 422], scale: 0.5 },
  { name: 'pinched to 3 and moved to the bottom right: at the bottom of what is seen',
    view: view(260, 562.67, 130, 281.33, 3), edge: 'bottom', at: [325, 844], scale: 1 / 3 },
  { name: 'pinched to 2.5 in the middle: the notice at the top of what is seen', view: view(117, 253.2, 156, 337.6, 2.5),
    edge: 'top', at: [195, 253.2], scale: 0.4 },
  { name: 'an on-screen keyboard up (the view shorter), no zoom: the bar above it', view: view(0, 0, 390, 500, 1),
    edge: 'bottom', at: [195, 500], scale: 1 },
  { name: 'a browser telling no zoom (0): taken as none', view: view(0, 0, 800, 600, 0), edge: 'bottom',
    at: [400, 600], scale: 1 },
];

test('placed in the visual viewport', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const got = placeInView(c.view, c.edge);
      assert.ok(Math.abs(got.x - c.at[0]) < 0.01 && Math.abs(got.y - c.at[1]) < 0.01,
                `at ${got.x}, ${got.y}, not ${c.at}`);
      assert.ok(Math.abs(got.scale - c.scale) < 1e-9, `scale ${got.scale}, not ${c.scale}`);
    });
  }
});

// The key map (web/page/keys.js): what a key going down or up does, given
// what the page is doing. For each case, the key, the page's situation and
// the action, the SDL key passed on, and whether the browser's own use of
// the key is stopped.
import assert from 'node:assert/strict';
import test from 'node:test';

import { keyAction } from '../../web/page/keys.js';

const PLAYING = { state: 'playing' };
const CASES = [
  // Starting a run.
  { name: 'Enter on the ready page plays', key: 'Enter', down: true, page: { state: 'ready' }, action: 'play', prevent: true },
  { name: 'Space after the end plays again', key: ' ', down: true, page: { state: 'ended' }, action: 'play', prevent: true },
  { name: 'Enter after a failure tries again', key: 'Enter', down: true, page: { state: 'failed' }, action: 'play', prevent: true },
  { name: 'Enter while loading does nothing', key: 'Enter', down: true, page: { state: 'loading' }, action: 'none' },
  { name: 'Enter while the data still come starts a run, kept until they are in', key: 'Enter', down: true,
    page: { state: 'preparing' }, action: 'play', prevent: true },
  { name: 'Escape does not start sound', key: 'Escape', down: true, page: { state: 'ready' }, action: 'none' },
  { name: 'a held Enter does not start again', key: 'Enter', down: true, repeat: true, page: { state: 'ended' }, action: 'none' },
  { name: 'Enter going up does not start', key: 'Enter', down: false, page: { state: 'ready' }, action: 'none' },
  { name: 'Enter on a button is the button\'s', key: 'Enter', down: true, onButton: true, page: { state: 'ready' }, action: 'none' },
  // Playing: the demo's keys.
  { name: 'Escape goes to the demo', key: 'Escape', down: true, page: PLAYING, action: 'demo-key', sym: 27, prevent: true },
  { name: 'Escape up goes to the demo too', key: 'Escape', down: false, page: PLAYING, action: 'demo-key', sym: 27, prevent: true },
  { name: 'a letter, as lower case', key: 'Q', down: true, page: PLAYING, action: 'demo-key', sym: 113, prevent: true },
  { name: 'a digit', key: '7', down: true, page: PLAYING, action: 'demo-key', sym: 55, prevent: true },
  { name: 'Backspace', key: 'Backspace', down: true, page: PLAYING, action: 'demo-key', sym: 8, prevent: true },
  { name: 'Space', key: ' ', down: true, page: PLAYING, action: 'demo-key', sym: 32, prevent: true },
  { name: 'a held letter repeats nothing, and the browser does nothing with it', key: 'a', down: true, repeat: true,
    page: PLAYING, action: 'none', sym: 97, prevent: true },
  { name: 'a key the demo does not know is the browser\'s', key: 'F5', down: true, page: PLAYING, action: 'none' },
  { name: 'Ctrl+F is the browser\'s', key: 'f', down: true, modified: true, page: PLAYING, action: 'none' },
  { name: 'Tab shows the control bar, and the browser moves the focus', key: 'Tab', down: true, page: PLAYING,
    action: 'show-controls' },
  { name: 'Tab going up does nothing', key: 'Tab', down: false, page: PLAYING, action: 'none' },
  // Playing, in full screen or with the sound held.
  { name: 'Escape in full screen leaves it, not the demo', key: 'Escape', down: true, page: { ...PLAYING, fullscreen: true },
    action: 'leave-fullscreen', prevent: true },
  { name: 'the Escape going up that left full screen ends nothing', key: 'Escape', down: false,
    page: { ...PLAYING, fullscreen: true }, action: 'none', prevent: true },
  { name: 'Enter with the sound paused by the browser brings it back', key: 'Enter', down: true,
    page: { ...PLAYING, held: 'sound' }, action: 'resume-sound', prevent: true },
  { name: 'Enter while hidden goes to the demo', key: 'Enter', down: true, page: { ...PLAYING, held: 'hidden' },
    action: 'demo-key', sym: 13, prevent: true },
];

test('the key map', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const got = keyAction({ key: c.key, down: c.down, repeat: c.repeat, modified: c.modified, onButton: c.onButton },
                            c.page);
      assert.deepEqual(got, { action: c.action, sym: c.sym ?? 0, prevent: c.prevent ?? false });
    });
  }
});

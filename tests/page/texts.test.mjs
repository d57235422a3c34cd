// What the page says (web/page/texts.js), by the device and by how a run
// ended. For each case, the words asked for, the device or the run, and
// what must be in them and what must not: a phone is never told of a key.
import assert from 'node:assert/strict';
import test from 'node:test';

import { endText, fullscreenLabel, progressText, resumeText, startText } from '../../web/page/texts.js';

const DESKTOP = { fine: true, coarse: false };
const PHONE = { fine: false, coarse: true };
const TOUCH_LAPTOP = { fine: true, coarse: true };
const TELEVISION = { fine: false, coarse: false };
const KEYS = /Enter|Escape|press/i;

const CASES = [
  { name: 'a desktop is told of a click and of Enter and Escape', words: startText, given: DESKTOP,
    has: [/Click/, /Enter/, /Escape/] },
  { name: 'a phone is told to tap, and of no key', words: startText, given: PHONE, has: [/Tap/], hasNot: [KEYS] },
  { name: 'a touch laptop, which has keys too, is told of both', words: startText, given: TOUCH_LAPTOP,
    has: [/tap/, /Enter/] },
  { name: 'a device with no pointer is told of keys alone', words: startText, given: TELEVISION,
    has: [/Enter/, /Escape/], hasNot: [/tap|click/i] },
  { name: 'the sound paused, on a phone: tap to go on', words: resumeText, given: PHONE,
    has: [/paused the sound/, /Tap/], hasNot: [KEYS] },
  { name: 'the sound paused, on a desktop: tap or Enter', words: resumeText, given: DESKTOP,
    has: [/paused the sound/, /Enter/] },
  { name: 'the sound paused, no pointer: Enter alone', words: resumeText, given: TELEVISION,
    has: [/Enter/], hasNot: [/tap/i] },
  { name: 'stopped by the viewer', words: endText, given: { stopped: true }, is: 'Stopped.' },
  { name: 'the demo\'s own end', words: endText, given: { stopped: false }, is: 'The demo has ended.' },
  { name: 'the button out of full screen', words: fullscreenLabel, given: false, is: 'Full screen' },
  { name: 'the button in full screen', words: fullscreenLabel, given: true, is: 'Leave full screen' },
  { name: 'loading, the total known: megabytes to a tenth', words: ([a, b]) => progressText(a, b),
    given: [1234567, 2861000], is: 'Loading: 1.2 of 2.9 MB' },
  { name: 'loading, the total not yet known: what has come', words: ([a, b]) => progressText(a, b),
    given: [50000, null], is: 'Loading: 0.1 MB' },
];

test('the page\'s words', async (t) => {
  for (const c of CASES) {
    await t.test(c.name, () => {
      const got = c.words(c.given);
      if (c.is !== undefined)
        assert.equal(got, c.is);
      for (const pattern of c.has || [])
        assert.match(got, pattern);
      for (const pattern of c.hasNot || [])
        assert.doesNotMatch(got, pattern);
    });
  }
});

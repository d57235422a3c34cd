// The page's state as it tells it on the console: every change one line
// "nukechase-state {json}", with "?trace" also "nukechase-sync {json}"
// lines, "nukechase-av {json}" for each sound started (when the frame that
// started it was put on the canvas, when its first sample is heard),
// "nukechase-collected {json}" when an instance of the program has been
// collected, and "nukechase-display {json}" from a test's count of display
// frames (viewer-tests.mjs). Following the console grants the page nothing (no
// user activation, unlike a script run in it), in any browser puppeteer
// drives.
import { performance } from 'node:perf_hooks';

import { pageErrorText } from './browsers.mjs';

// A frame-rate report line of the console (a bare number).
export const isReport = (l) => l.type === 'log' && /^\d+$/.test(l.text);

export function follow(page) {
  const watch = {
    states: [],      // {at, ...state}
    syncs: [],       // {at, clock, consumed, starved, time, rate, instance}
    collected: [],   // instance numbers
    av: [],          // sounds started: {instance, channel, shown, heard, offset} (ms)
    display: [],     // each second of display frames, where a test counts them: {frames, fresh, puts, ms}
    log: [],         // every console line: {type, text, at}
    waiters: [],
    get last() {
      return this.states[this.states.length - 1] || {};
    },
    // Resolves with the first state (from `since` on, an index into
    // states) that `test` accepts; null after `timeout` ms.
    until(test, timeout = 30000, since = 0) {
      const found = this.states.slice(since).find(test);
      if (found)
        return Promise.resolve(found);
      return new Promise((resolve) => {
        const waiter = { test, resolve };
        waiter.timer = setTimeout(() => {
          this.waiters = this.waiters.filter((w) => w !== waiter);
          resolve(null);
        }, timeout);
        this.waiters.push(waiter);
      });
    },
  };
  const take = (text, type) => {
    const at = performance.now();
    watch.log.push({ type, text, at });
    const [, kind, json] = /^nukechase-(state|sync|collected|av|display) (.*)$/s.exec(text) || [];
    if (!kind)
      return;
    const value = { at, ...JSON.parse(json) };
    if (kind === 'sync') {
      watch.syncs.push(value);
    } else if (kind === 'av') {
      watch.av.push(value);
    } else if (kind === 'display') {
      watch.display.push(value);
    } else if (kind === 'collected') {
      watch.collected.push(value.instance);
    } else {
      watch.states.push(value);
      for (const w of [...watch.waiters])
        if (w.test(value)) {
          clearTimeout(w.timer);
          watch.waiters = watch.waiters.filter((x) => x !== w);
          w.resolve(value);
        }
    }
  };
  page.on('console', (m) => take(m.text(), m.type()));
  page.on('pageerror', (e) => watch.log.push({ type: 'pageerror', text: pageErrorText(e), at: performance.now() }));
  return watch;
}

// The mixer's position against the demo's clock, from the sync lines: for
// each line the clock less the time of the mixer's frames played (ms).
export function offsets(syncs, mixerRate = 44100) {
  return syncs.map((s) => ({ at: s.at, clock: s.clock, offset: s.clock - s.consumed * 1000 / mixerRate }));
}

// The mixer's frames the output took a second of the context's time, over
// the sync lines from `fromS` to `toS` of the context's time after the
// first; silence the output played waiting for sound is not counted.
export function consumption(syncs, fromS, toS) {
  if (!syncs.length)
    return null;
  const t0 = syncs[0].time;
  const part = syncs.filter((s) => s.time - t0 >= fromS && s.time - t0 <= toS);
  if (part.length < 2)
    return null;
  const a = part[0], b = part[part.length - 1];
  const seconds = (b.time - a.time) - (b.starved - a.starved) / b.rate;
  return { rate: (b.consumed - a.consumed) / seconds, seconds };
}

// The box of the element `selector` in the viewport, in CSS pixels:
// { x, y, width, height }. Chromium: read through the DevTools protocol,
// which runs no script in the page. Elsewhere through puppeteer's element
// handle (a script: use it only where the gesture that follows is itself
// one, or where what the check judges is no gesture's).
export async function boxOf(page, selector) {
  let cdp = null;
  try {
    cdp = await page.createCDPSession();
  } catch {
    return (await page.$(selector)).boundingBox();
  }
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { model } = await cdp.send('DOM.getBoxModel', { nodeId });
    const q = model.border;
    const xs = [q[0], q[2], q[4], q[6]], ys = [q[1], q[3], q[5], q[7]];
    const x = Math.min(...xs), y = Math.min(...ys);
    return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
  } finally {
    await cdp.detach().catch(() => {});
  }
}

// The centre of the element `selector` in the viewport, in CSS pixels
// (boxOf).
export async function centreOf(page, selector) {
  const box = await boxOf(page, selector);
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// The visual viewport (what a pinch-zoom leaves in sight), in the layout's
// CSS pixels: { x, y, width, height, scale }. Chromium: through the
// DevTools protocol; elsewhere a script in the page (after a gesture).
export async function visualViewportOf(page) {
  const cdp = await devtools(page);
  if (!cdp)
    return page.evaluate(() => {
      const v = window.visualViewport;
      return { x: v.offsetLeft, y: v.offsetTop, width: v.width, height: v.height, scale: v.scale };
    });
  try {
    const v = (await cdp.send('Page.getLayoutMetrics')).cssVisualViewport;
    return { x: v.offsetX, y: v.offsetY, width: v.clientWidth, height: v.clientHeight, scale: v.scale };
  } finally {
    await cdp.detach().catch(() => {});
  }
}

// The DevTools protocol's session of a page: Chromium only (null elsewhere).
export async function devtools(page) {
  try {
    return await page.createCDPSession();
  } catch {
    return null;
  }
}

// A phone's ways with a page: a pinch zooms into part of it, full screen
// is worth most on its side, and the screen goes dark by itself.
//
// A pinch-zoom shows only part of the layout (the visual viewport), and
// what is fixed to the layout's edges (the control bar at the bottom, the
// notice at the top) is then off screen, or cut. They are placed in the
// visual viewport instead, at its edge, at their usual size whatever the
// zoom.

// Where an element goes, in the layout's CSS pixels, for the visual
// viewport `view` (window.visualViewport's offsetLeft, offsetTop, width,
// height and scale): the middle of its `edge` ('top' or 'bottom'), and the
// scale that undoes the zoom. The element's own gap from the edge is its
// style's, scaled with it.
export function placeInView({ offsetLeft, offsetTop, width, height, scale }, edge) {
  return {
    x: offsetLeft + width / 2,
    y: edge === 'top' ? offsetTop : offsetTop + height,
    scale: scale > 0 ? 1 / scale : 1,
  };
}

// Keeps `elements` ([{ element, edge }]) in the visual viewport, where the
// browser has one; elsewhere the page's style leaves them at the layout's
// edges. The style of `.in-view` elements says the rest: transform-origin
// 0 0, at the layout's top left, and their gap from the edge as the last
// step of the transform (--in-view-gap), so that it is scaled with them.
export class KeepInView {
  constructor(win, elements) {
    this.view = win.visualViewport || null;
    this.elements = elements;
    if (!this.view)
      return;
    for (const { element } of elements)
      element.classList.add('in-view');
    const place = () => this.place();
    this.view.addEventListener('resize', place);
    this.view.addEventListener('scroll', place);
    this.place();
  }

  place() {
    if (!this.view)
      return;
    for (const { element, edge } of this.elements) {
      const { x, y, scale } = placeInView(this.view, edge);
      element.style.transform = `translate(${x}px, ${y}px) scale(${scale}) var(--in-view-gap)`;
    }
  }
}

// The device, from the browser's media queries: `fine`, a pointer as
// precise as a mouse (any of them: a touch laptop has both); `coarse`, a
// finger: a coarse pointer, or a touch screen (touch points, or touch
// events, which browsers give only where there is one: a Firefox on a
// touch screen may tell no pointer at all).
export function deviceOf(win) {
  const matches = (query) => !!(win.matchMedia && win.matchMedia(query).matches);
  const touch = ((win.navigator && win.navigator.maxTouchPoints) || 0) > 0 || 'ontouchstart' in win;
  return { fine: matches('(any-pointer: fine)'), coarse: matches('(any-pointer: coarse)') || touch };
}

// A phone or a tablet without a mouse: only a finger, and no keys to speak of.
export const touchOnly = ({ fine, coarse }) => coarse && !fine;

// Full screen on a phone: the picture is wider than tall, so ask for the
// phone on its side, where the browser lets a page lock it (most phones'
// browsers in full screen; none on a desktop). A refusal changes nothing.
export function askLandscape(win) {
  const orientation = win.screen && win.screen.orientation;
  if (!orientation || typeof orientation.lock !== 'function')
    return;
  try {
    const locked = orientation.lock('landscape');
    if (locked && locked.catch)
      locked.catch(() => {});
  } catch {
    // an older browser's lock throws rather than rejects
  }
}

// The screen kept on while a run plays (a phone's screen goes dark after
// half a minute untouched, and locks, in the middle of a 59 s run): asked
// for when it starts, let go when it ends or stops, and asked for again
// when the page comes back into sight during a run (the browser lets the
// lock go while the page is hidden). A browser without one, or one that
// refuses, leaves the screen as it is: nothing to tell. `changed` is told
// whenever the lock is taken or let go.
export class ScreenAwake {
  constructor(nav, doc, changed) {
    this.wakeLock = nav.wakeLock || null;
    this.doc = doc;
    this.changed = changed;
    this.wanted = false;
    this.lock = null;       // the browser's WakeLockSentinel, while held
    this.asking = false;
  }

  held() { return this.lock !== null; }

  // While `on`, the screen is kept on whenever the page can be seen.
  want(on) {
    this.wanted = on;
    if (on)
      this.ask();
    else
      this.letGo();
  }

  // The page came back into sight, or went out of it.
  visibilityChanged() {
    this.ask();
  }

  ask() {
    if (!this.wanted || this.lock || this.asking || !this.wakeLock || this.doc.visibilityState !== 'visible')
      return;
    this.asking = true;
    this.wakeLock.request('screen').then((lock) => {
      this.asking = false;
      if (!this.wanted) {
        lock.release().catch(() => {});
        return;
      }
      this.lock = lock;
      lock.onrelease = () => {
        if (this.lock === lock) {
          this.lock = null;
          this.changed();
        }
      };
      this.changed();
    }, () => {
      this.asking = false;
    });
  }

  letGo() {
    const lock = this.lock;
    if (!lock)
      return;
    this.lock = null;
    lock.release().catch(() => {});
    this.changed();
  }
}

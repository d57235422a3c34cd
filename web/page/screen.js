// What the viewer sees around the demo's picture: the canvas sized to the
// stage, the overlay with its message and buttons (Play, Play again, Try
// again, Go on, Play without sound) and, while the page loads, the progress
// bar (progress.js), a notice at the top that goes by itself, the control
// bar (Stop, Full screen) and full screen. The bar and the notice stay in
// sight after a pinch-zoom (phone.js); on a phone, full screen asks for the
// phone on its side.
import { PICTURE_WIDTH, PICTURE_HEIGHT } from './picture-queue.js';
import { KeepInView, askLandscape, deviceOf, touchOnly } from './phone.js';
import { fullscreenLabel } from './texts.js';
import { ProgressBar } from './progress.js';

const CONTROLS_MS = 3000;    // the control bar stays this long after a touch
const NOTICE_MS = 6000;      // a notice stays this long
const SHARP_WITHIN = 0.95;   // a whole scale this near the largest still counts as sharp
const FULLSCREEN_ESCAPE_MS = 300;   // an Escape this soon after full screen was left left it

// The picture as large as a stage of `width` × `height` CSS pixels allows
// at `dpr` device pixels to one, its shape kept, sized in whole device
// pixels. Where that is a whole multiple of 800x600 (or one is within 5 %
// of it) every pixel of the demo is a sharp square of device pixels.
// Anywhere else, the browser's smooth scaling: a sharp picture at a scale
// of, say, 1.46 gives some of the demo's pixels one device pixel more than
// their neighbours, which shows as uneven stripes in the chase's
// interlaced background and a trail of uneven dots; the smooth scaling
// spreads the difference evenly over every pixel.
// Returns { width, height } in CSS pixels and whether it is `sharp`.
export function fitPicture(width, height, dpr) {
  let scale = Math.min(width * dpr / PICTURE_WIDTH, height * dpr / PICTURE_HEIGHT);
  const whole = Math.floor(scale);
  const sharp = whole >= 1 && whole / scale >= SHARP_WITHIN;
  if (sharp)
    scale = whole;
  return { width: Math.round(PICTURE_WIDTH * scale) / dpr, height: Math.round(PICTURE_HEIGHT * scale) / dpr, sharp };
}

export class Screen {
  // `on`: changed() after each change the state line tells, playing()
  // whether a run plays, and what the buttons do: act() (the overlay's
  // button or a click on it), silence(), stop().
  constructor(doc, on) {
    const $ = (id) => doc.getElementById(id);
    this.doc = doc;
    this.on = on;
    this.stage = $('stage');
    this.canvas = $('screen');
    this.overlay = $('overlay');
    this.message = $('message');
    this.button = $('play');
    this.silentButton = $('silent');
    this.controls = $('controls');
    this.fullButton = $('fullscreen');
    this.notice = $('notice');
    this.progress = new ProgressBar(doc);
    this.context2d = this.canvas.getContext('2d');
    this.controlsTimer = 0;
    this.noticeTimer = 0;
    this.leftFullscreenAtMs = -Infinity;

    const only = (handler) => (e) => {
      e.stopPropagation();
      handler();
    };
    this.button.addEventListener('click', only(() => on.act()));
    this.silentButton.addEventListener('click', only(() => on.silence()));
    $('stop').addEventListener('click', only(() => on.stop()));
    this.overlay.addEventListener('click', () => on.act());
    addEventListener('resize', () => this.fit());

    // The control bar: shown for a while by a tap, a click or the mouse
    // moving over the picture, and while a key has put the focus in it.
    this.stage.addEventListener('click', () => this.showControls());
    this.stage.addEventListener('pointermove', (e) => {
      if (e.pointerType === 'mouse')
        this.showControls();
    });
    this.controls.addEventListener('focusin', () => this.showControls());
    this.controls.addEventListener('focusout', () => this.hideControlsLater());
    this.inView = new KeepInView(window, [{ element: this.controls, edge: 'bottom' },
                                          { element: this.notice, edge: 'top' }]);

    // Full screen takes the stage: the picture letterboxed, the controls and
    // messages over it. Hidden where the browser has none (an iPhone's).
    this.fullButton.hidden = !(doc.fullscreenEnabled || doc.webkitFullscreenEnabled);
    this.fullButton.addEventListener('click', only(() => {
      if (this.fullscreen())
        this.leaveFullscreen();
      else
        this.enterFullscreen();
    }));
    const fullscreenChanged = () => {
      if (!this.fullscreen())
        this.leftFullscreenAtMs = performance.now();
      this.fullButton.textContent = fullscreenLabel(!!this.fullscreen());
      this.fit();
      this.inView.place();
    };
    doc.addEventListener('fullscreenchange', fullscreenChanged);
    doc.addEventListener('webkitfullscreenchange', fullscreenChanged);
  }

  // A promise the browser may refuse: nothing to tell the viewer.
  quietly(promise) {
    if (promise && promise.catch)
      promise.catch(() => {});
  }

  // What the state line tells of the screen.
  fields() {
    return {
      message: this.overlay.hidden ? '' : this.message.textContent,
      button: this.overlay.hidden || this.button.hidden || this.button.disabled ? '' : this.button.textContent,
      progress: this.overlay.hidden ? null : this.progress.fields(),
      notice: this.notice.hidden ? '' : this.notice.textContent,
      controls: !this.controls.hidden, fullscreen: !!this.fullscreen(),
      canvas: [parseFloat(this.canvas.style.width) || PICTURE_WIDTH,
               parseFloat(this.canvas.style.height) || PICTURE_HEIGHT],
      sharp: this.canvas.classList.contains('sharp'),
    };
  }

  // The picture in the stage less its padding: the safe area, clear of a
  // phone's rounded corners and notch.
  fit() {
    const style = getComputedStyle(this.stage);
    const padding = (a, b) => (parseFloat(style[a]) || 0) + (parseFloat(style[b]) || 0);
    const { width, height, sharp } = fitPicture(this.stage.clientWidth - padding('paddingLeft', 'paddingRight'),
                                                this.stage.clientHeight - padding('paddingTop', 'paddingBottom'),
                                                window.devicePixelRatio || 1);
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    this.canvas.classList.toggle('sharp', sharp);
    this.on.changed();
  }

  newImage(w, h) { return this.context2d.createImageData(w, h); }
  draw(image) { this.context2d.putImageData(image, 0, 0); }
  // A picture of the program's, `rgba` its bytes, w × h pixels.
  put(rgba, w, h) {
    const image = this.newImage(w, h);
    image.data.set(rgba);
    this.draw(image);
  }

  // The overlay over the picture: `text`, red if an `error`, the `action`
  // button if named, and Play without sound if `silent`.
  show(text, { error = false, action = '', silent = false } = {}) {
    this.overlay.hidden = false;
    this.message.textContent = text;
    this.message.classList.toggle('error', error);
    this.button.hidden = !action;
    this.button.textContent = action;
    this.silentButton.hidden = !silent;
    this.hideControls();
    this.on.changed();
  }

  overlayShown() { return !this.overlay.hidden; }

  // `tell`: false where the caller writes the state line itself, once the
  // change is whole.
  hideOverlay(tell = true) {
    this.overlay.hidden = true;
    if (tell)
      this.on.changed();
  }

  // A line at the top for a while.
  say(text) {
    this.notice.textContent = text;
    this.notice.hidden = false;
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      this.notice.hidden = true;
      this.on.changed();
    }, NOTICE_MS);
    this.on.changed();
  }

  showControls() {
    if (!this.on.playing() || !this.overlay.hidden)
      return;
    this.controls.hidden = false;
    this.hideControlsLater();
    this.on.changed();
  }

  hideControlsLater() {
    clearTimeout(this.controlsTimer);
    this.controlsTimer = setTimeout(() => {
      if (!this.controls.contains(this.doc.activeElement))
        this.hideControls();
    }, CONTROLS_MS);
  }

  hideControls() {
    clearTimeout(this.controlsTimer);
    if (this.controls.contains(this.doc.activeElement))
      this.doc.activeElement.blur();
    this.controls.hidden = true;
    this.on.changed();
  }

  fullscreen() {
    return this.doc.fullscreenElement || this.doc.webkitFullscreenElement || null;
  }

  // Full screen is on, or was left so recently that an Escape was what
  // left it.
  fullscreenOrJustLeft() {
    return !!this.fullscreen() || performance.now() - this.leftFullscreenAtMs < FULLSCREEN_ESCAPE_MS;
  }

  // On a phone, on its side where the browser allows: asked once full
  // screen is on, as browsers lock the orientation only then.
  enterFullscreen() {
    const request = (this.stage.requestFullscreen || this.stage.webkitRequestFullscreen).call(this.stage);
    if (request && request.then && touchOnly(deviceOf(window)))
      request.then(() => askLandscape(window), () => {});
    else
      this.quietly(request);
  }

  leaveFullscreen() {
    if (this.fullscreen())
      this.quietly((this.doc.exitFullscreen || this.doc.webkitExitFullscreen).call(this.doc));
  }
}

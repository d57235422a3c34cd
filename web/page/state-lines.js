// The console lines the page writes about itself, which the tests follow
// (they grant the page nothing):
//  - "nukechase-state {json}" for each change of what the page shows or
//    plays: its state, the instance of the program, the audio context's
//    state and rate, why the demo is held, whether the controls show, the
//    canvas's size;
//  - "nukechase-sync {json}", with "?trace" in the address, ten times a
//    second while it plays: the demo's clock against what the sound output
//    has played;
//  - "nukechase-av {json}" for each sound started with a frame: when the
//    frame was put on the canvas and when the sound's first frame is heard;
//  - "nukechase-collected {json}" when an instance of the program has been
//    let go by the browser.

// Times in the lines are kept to a tenth of a millisecond.
const tenth = (ms) => Math.round(ms * 10) / 10;
const CONTEXT_SECONDS_DIGITS = 1e4;

export const TRACING = typeof location === 'object' && new URLSearchParams(location.search).has('trace');

let lastState = '';

// The page's state, written when it changed.
export function stateLine(fields) {
  const line = JSON.stringify(fields);
  if (line !== lastState) {
    lastState = line;
    console.info('nukechase-state ' + line);
  }
}

// The demo's clock (ms) when the output played the mixer's frame
// `consumed`, at the context's second `contextSeconds`.
export function syncLine({ clockMs, consumed, starved, contextSeconds, rate, instance }) {
  console.info('nukechase-sync ' + JSON.stringify({
    clock: tenth(clockMs), consumed, starved,
    time: Math.round(contextSeconds * CONTEXT_SECONDS_DIGITS) / CONTEXT_SECONDS_DIGITS, rate, instance,
  }));
}

// A sound on the mixer's `channel`: its frame put up at `shownMs`, the
// sound heard at `heardMs` (the page's clock).
export function timingLine({ instance, channel, shownMs, heardMs }) {
  console.info('nukechase-av ' + JSON.stringify({
    instance, channel, shown: tenth(shownMs), heard: tenth(heardMs), offset: tenth(heardMs - shownMs),
  }));
}

// The line written once the browser has let the program's `module`, the
// run `instance`, go.
const collected = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry((instance) => console.info('nukechase-collected ' + JSON.stringify({ instance })))
  : null;

export function watchCollected(module, instance) {
  if (collected)
    collected.register(module, instance);
}

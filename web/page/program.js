// The demo's program, compiled to WebAssembly (nukechase.wasm, started by
// emscripten's nukechase.js): every call between it and the page is here.
//
// | call                                  | direction      | what, in what units                                      |
// |---------------------------------------|----------------|----------------------------------------------------------|
// | _nukechase_web_key(down, sym)         | page → program | a key went down (1) or up (0); sym an SDLKey             |
// | _nukechase_web_hold(held)             | page → program | the demo's clock and sound stop (1) or go on (0)         |
// | _nukechase_web_clock_ahead(ms)        | page → program | the demo's clock is ms ahead of the sound (behind if < 0)|
// | _nukechase_web_silent(silent)         | page → program | the run has no sound (1)                                 |
// | _nukechase_web_clock() → ms           | page → program | the demo's clock, in ms since it began, holds left out   |
// | _nukechase_web_quit()                 | page → program | the demo ends after this frame, as on Escape             |
// | _nukechase_web_sound_rate() → Hz      | page → program | the mixer's frames a second, 0 while no device is open   |
// | _nukechase_web_sound_frames() → frames| page → program | frames in one of the mixer's buffers, 0 while none       |
// | _nukechase_web_sound(l, r, n) → frames| page → program | mixes at most n frames (and a buffer) as floats in       |
// |                                       |                | [-1, 1) at the byte addresses l and r; 0 while no device |
// | _malloc(bytes) → address              | page → program | room in the program's memory for the mixed sound         |
// | nukechaseShow(address, w, h)          | program → page | a frame drawn: w × h pixels, R, G, B, A bytes at address |
// | nukechaseSoundStarted(channel)        | program → page | a sound starts on the mixer's channel with its next buffer|
// | nukechaseFeedSound()                  | program → page | the demo sleeps: the page may pull the mixer's buffers   |
// | nukechaseEnded(status)                | program → page | the demo ended with its exit status                      |
// | onAbort(what), printErr(line)         | program → page | it stopped on an error; a line it wrote to stderr        |
// | print(line)                           | program → page | a line it wrote to stdout (its frame-rate reports)       |

// The rate the audio context is asked for, at the gesture, before any
// program runs and can say its own: the one the demo opens its mixer at
// (src/main.cpp). Only a wish, as the browser may give another: what the
// page reckons with is what the program says once its mixer is open
// (soundRate), and a context at another rate plays the mixer resampled.
export const ASKED_RATE = 44100;

const BYTES_PER_FLOAT = 4;
const CHANNELS = 2;          // the mixer's: left and right
const BYTES_PER_PIXEL = 4;   // a frame's R, G, B and A

// emscripten's part of the program (nukechase.js), loaded by index.html
// beside the page's scripts without holding them up: once it has run.
function programScript() {
  if (typeof globalThis.createNukechase === 'function')
    return Promise.resolve();
  const script = document.getElementById('program');
  return new Promise((resolve, reject) => {
    script.addEventListener('load', resolve);
    script.addEventListener('error', () => reject(new Error('nukechase: couldn\'t load nukechase.js')));
  });
}

// The program, compiled as soon as it is in, and the bytes of every data
// file there is, fetched through `download` (download.js), which counts
// them; a file the server does not have is left out, and the demo says
// which.
export async function prepareProgram(download) {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function')
    throw new Error('This browser cannot run WebAssembly, which nukechase needs.');
  const [wasm, list] = await Promise.all([
    download.get('nukechase.wasm').then((bytes) => WebAssembly.compile(bytes).catch((e) => {
      // A browser from before 2021 knows no bulk memory operations.
      throw new Error('This browser cannot run nukechase\'s WebAssembly (it needs Chrome 75, Firefox 79, ' +
                      `Safari 15 or later): ${e.message}`);
    })),
    download.get('data-files.txt').then((bytes) => new TextDecoder().decode(bytes)),
  ]);
  const names = list.split('\n').map((line) => line.trim()).filter((line) => line);
  const files = names.map(async (name) => {
    try {
      return [name, new Uint8Array(await download.get(name))];
    } catch (e) {
      console.warn(e.message);
      return [name, null];
    }
  });
  download.asked();
  const [got] = await Promise.all([Promise.all(files), programScript()]);
  return { wasm, files: got.filter(([, bytes]) => bytes) };
}

// One instance of the program: what the page asks of it.
export class Program {
  constructor(module) {
    this.module = module;
    this.mixed = 0;          // address of the room for mixed sound, once made
    this.mixedFrames = 0;    // frames of each channel it holds
  }

  key(down, sym) { this.module._nukechase_web_key(down ? 1 : 0, sym); }
  hold(held) { this.module._nukechase_web_hold(held ? 1 : 0); }
  clockAheadMs(ms) { this.module._nukechase_web_clock_ahead(ms); }
  silent() { this.module._nukechase_web_silent(1); }
  clockMs() { return this.module._nukechase_web_clock(); }
  quit() { this.module._nukechase_web_quit(); }
  soundRate() { return this.module._nukechase_web_sound_rate(); }
  soundBufferFrames() { return this.module._nukechase_web_sound_frames(); }

  // Up to `buffers` of the mixer's buffers, mixed one after another into
  // the program's memory: the left channel's frames, then the right's.
  // Copied out as [left, right], or null if the mixer made none.
  mix(buffers) {
    const m = this.module;
    const bufferFrames = this.soundBufferFrames();
    const frames = buffers * bufferFrames;
    if (frames > this.mixedFrames) {
      if (this.mixed)
        m._free(this.mixed);
      this.mixed = m._malloc(frames * CHANNELS * BYTES_PER_FLOAT);
      this.mixedFrames = frames;
    }
    const leftAt = this.mixed, rightAt = this.mixed + this.mixedFrames * BYTES_PER_FLOAT;
    let got = 0;
    for (let i = 0; i < buffers; i++) {
      const n = m._nukechase_web_sound(leftAt + got * BYTES_PER_FLOAT, rightAt + got * BYTES_PER_FLOAT, bufferFrames);
      if (!n)
        break;
      got += n;
    }
    if (!got)
      return null;
    const left = leftAt / BYTES_PER_FLOAT, right = rightAt / BYTES_PER_FLOAT;
    return [m.HEAPF32.slice(left, left + got), m.HEAPF32.slice(right, right + got)];
  }
}

// A fresh instance of the program, run on `prepared` (prepareProgram's).
// `on` takes what the program tells: started(program, module) once its
// files are in place and before its main runs, then show(rgba, w, h),
// soundStarted(channel), feedSound(), ended(status, why) and error(line).
// Resolves once the instance is made; throws if it cannot be.
export function runProgram(prepared, on) {
  let module = null;
  return globalThis.createNukechase({
    print: (line) => console.log(line),
    printErr: (line) => {
      console.error(line);
      on.error(line);
    },
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(prepared.wasm, imports).then((instance) => done(instance),
        (e) => on.ended(1, `nukechase: couldn't start: ${e.message}`));
      return {};
    },
    preRun: [(m) => {
      module = m;
      m.FS.mkdir('/data');
      for (const [name, bytes] of prepared.files)
        m.FS.writeFile('/' + name, bytes);
      on.started(new Program(m), m);
    }],
    nukechaseShow: (address, w, h) => on.show(module.HEAPU8.subarray(address, address + w * h * BYTES_PER_PIXEL), w, h),
    nukechaseSoundStarted: (channel) => on.soundStarted(channel),
    nukechaseFeedSound: () => on.feedSound(),
    nukechaseEnded: (status) => on.ended(status),
    onAbort: (what) => on.ended(1, `nukechase stopped: ${what}`),
  });
}

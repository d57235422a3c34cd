// What the page says, where it depends on the device or on how a run
// ended. A phone has no Enter or Escape to press: told of a key it cannot
// press, its viewer is told wrong. A device with a mouse or a touchpad
// (`fine`: a pointer as precise as a mouse, any of them; a touch laptop
// has both) may have keys too; a device with only a finger (`coarse`) is
// told of taps; one with no pointer at all (a television's remote) of
// keys. The device is phone.js's deviceOf.
import { touchOnly } from './phone.js';

// The three kinds of device the words are for.
function kindOf(device) {
  if (touchOnly(device))
    return 'finger';
  return !device.coarse && !device.fine ? 'keys' : 'pointer';
}

const WORDS = {
  // The line under the title, ready to play.
  start: {
    finger: 'Tap Play to start. While it plays, a tap shows Stop.',
    keys: 'Press Enter to play. Escape ends it.',
    pointer: 'Click, tap, or press Enter to play. Escape ends it.',
  },
  // The browser has paused the sound (a call, a locked screen) and wants a
  // gesture to let it go on.
  resume: {
    finger: 'The browser has paused the sound. Tap to go on.',
    keys: 'The browser has paused the sound. Press Enter to go on.',
    pointer: 'The browser has paused the sound. Tap or press Enter to go on.',
  },
};

export const startText = (device) => WORDS.start[kindOf(device)];

// While a run waits for the program and the data: Play was pressed before
// they were in.
export const WAITING_TEXT = 'It starts as soon as it has loaded.';
// While a run's instance of the program is being made.
export const LOADING_TEXT = 'Loading\u2026';

// The progress bar's words: `loaded` bytes of `total` (null while the
// total is not known), in megabytes to a tenth.
export function progressText(loaded, total) {
  const mb = (bytes) => (bytes / 1e6).toFixed(1);
  return total === null ? `Loading: ${mb(loaded)} MB` : `Loading: ${mb(loaded)} of ${mb(total)} MB`;
}
export const resumeText = (device) => WORDS.resume[kindOf(device)];

// A run that ended of its own (the demo's end), or that the viewer
// `stopped` (Stop, Escape).
export function endText({ stopped }) {
  return stopped ? 'Stopped.' : 'The demo has ended.';
}

// The full screen button: what it will do.
export function fullscreenLabel(on) {
  return on ? 'Leave full screen' : 'Full screen';
}

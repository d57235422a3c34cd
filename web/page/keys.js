// The keys: what a key going down or up does, given what the page is
// doing. The demo knows Escape (which ends it), Enter, Space, Backspace,
// letters and digits, passed on as SDL's keys. Tab is left to the page: it
// reaches the control bar. Only Enter and Space start a run: browsers let
// sound start on them, and not on Escape or a modifier. Keys held with
// Ctrl, Alt or Meta are the browser's (Ctrl+F, Alt+Tab ...); Enter and
// Space on a button are that button's.

// SDL 1.2's numbers for the keys that have no character of their own.
export const SDL_KEYS = { Escape: 27, Enter: 13, ' ': 32, Backspace: 8 };
const STARTS = ['Enter', ' '];
const STARTS_FROM = ['preparing', 'ready', 'ended', 'failed'];   // the page's states a run can start from

// The SDLKey for a KeyboardEvent's `key`, 0 for one the demo does not know.
export function sdlKey(key) {
  if (key in SDL_KEYS)
    return SDL_KEYS[key];
  if (key.length === 1 && /[a-z0-9]/i.test(key))
    return key.toLowerCase().charCodeAt(0);
  return 0;
}

// What a key does: `key` as KeyboardEvent's, `down` whether it went down,
// `repeat` a key held down, `modified` with Ctrl, Alt or Meta, `onButton`
// the focus on a button; the page's `state`, why it is `held`, and
// `fullscreen` whether full screen is on or was left a moment ago.
// Returns { action, sym, prevent }: action one of
//   'none', 'leave-fullscreen', 'show-controls', 'resume-sound',
//   'demo-key' (sym to the program, down or up), 'play';
// prevent whether the browser's own use of the key is stopped.
export function keyAction({ key, down, repeat = false, modified = false, onButton = false },
                          { state, held = '', fullscreen = false }) {
  const none = { action: 'none', sym: 0, prevent: false };
  if (modified)
    return none;
  if (STARTS.includes(key) && onButton)
    return none;
  if (state === 'playing') {
    // In full screen Escape is the browser's: it leaves full screen (and
    // the page leaves it too, where the browser lets the page see that key
    // at all, or it came just after). The next Escape ends the demo, as on
    // the desktop.
    if (key === 'Escape' && fullscreen)
      return { action: down ? 'leave-fullscreen' : 'none', sym: 0, prevent: true };
    // Tab shows the control bar before the browser moves the focus: into it.
    if (down && key === 'Tab')
      return { action: 'show-controls', sym: 0, prevent: false };
    if (down && held === 'sound' && STARTS.includes(key))
      return { action: 'resume-sound', sym: 0, prevent: true };
    const sym = sdlKey(key);
    return { action: sym && !repeat ? 'demo-key' : 'none', sym, prevent: sym !== 0 };
  }
  if (down && !repeat && STARTS.includes(key) && STARTS_FROM.includes(state))
    return { action: 'play', sym: 0, prevent: true };
  return none;
}

// The page's keys on `target` (the window), each going down or up, as
// keyAction says: `situation()` gives the page's state, why it is held
// and whether full screen is on (keyAction's second argument); `actions`
// holds what the page does for each action but 'none', called with the
// key's `down`, its SDL `sym` and its name.
export function listenToKeys(target, situation, actions) {
  const key = (e, down) => {
    const { action, sym, prevent } = keyAction(
      { key: e.key, down, repeat: e.repeat, modified: e.ctrlKey || e.altKey || e.metaKey,
        onButton: e.target instanceof HTMLButtonElement }, situation());
    if (prevent)
      e.preventDefault();
    if (action !== 'none')
      actions[action](down, sym, e.key);
  };
  target.addEventListener('keydown', (e) => key(e, true));
  target.addEventListener('keyup', (e) => key(e, false));
}

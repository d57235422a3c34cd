// What the test program leaves behind (browsers, their profiles, the sound
// server and its folder) is undone when it exits, whether it ends, fails,
// throws or is interrupted (Ctrl-C, SIGTERM, SIGHUP). The actions run at
// exit and must be synchronous: kill with a signal, remove with rmSync.
const actions = new Set();
let hooked = false;

function runAll() {
  for (const a of [...actions].reverse()) {
    try {
      a();
    } catch {
      // the rest still run
    }
  }
  actions.clear();
}

// Registers `action` for the exit; returns a function that forgets it (for
// when it was done the ordinary way).
export function onExit(action) {
  if (!hooked) {
    hooked = true;
    process.on('exit', runAll);
    for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143], ['SIGHUP', 129]])
      process.on(signal, () => process.exit(code));
  }
  actions.add(action);
  return () => actions.delete(action);
}

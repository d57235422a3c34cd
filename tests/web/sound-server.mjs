// A sound server of the tests' own for Firefox: PipeWire with nothing but
// its null output, reached through its PulseAudio socket (cubeb, Firefox's
// sound layer, plays through PulseAudio on Linux; with no server at all an
// AudioContext never leaves 'suspended').
//
// Everything lives in a private runtime folder (XDG_RUNTIME_DIR, mode 700):
// a session bus (wireplumber ends without one), pipewire, wireplumber (which
// makes the output a stream can play to) and pipewire-pulse. Each runs under
// `setpriv --pdeathsig KILL`, so a test program killed outright takes them
// with it; stop() ends them and removes the folder, and so does the test
// program's exit, however it comes.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { onExit } from './cleanup.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(file, what, ms, children) {
  const until = performance.now() + ms;
  while (!fs.existsSync(file)) {
    const gone = children.find((c) => c.exitCode !== null || c.signalCode !== null);
    if (gone)
      throw new Error(`${gone.name} ended (${gone.exitCode ?? gone.signalCode}) before ${what}`);
    if (performance.now() > until)
      throw new Error(`no ${what} after ${ms / 1000} s`);
    await sleep(50);
  }
}

// The CPU time (user + system, seconds) of one process.
function cpuOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

export async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-sound-'));
  fs.chmodSync(dir, 0o700);
  const env = {
    XDG_RUNTIME_DIR: dir,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${dir}/bus`,
    // Nothing from the user's own settings, and nothing left in their home.
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_STATE_HOME: path.join(dir, 'state'),
  };
  // A period of 4096 frames (85 ms) rather than PipeWire's 1024. A desktop
  // has rtkit raise Firefox's audio threads to real-time priority; here
  // nothing does, and on a busy machine a thread late by more than a short
  // period leaves a gap the output never makes up: the page's sound then
  // fell behind its picture (54 s played in a 59 s run with the default
  // period, all of it with this one).
  const QUANTUM = 4096;
  const conf = (name, text) => {
    const folder = path.join(env.XDG_CONFIG_HOME, 'pipewire', `${name}.conf.d`);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'nukechase.conf'), text);
  };
  conf('pipewire', `context.properties = {\n  default.clock.quantum = ${QUANTUM}\n` +
                   `  default.clock.min-quantum = ${QUANTUM}\n  default.clock.max-quantum = ${QUANTUM}\n}\n`);
  conf('pipewire-pulse', `pulse.properties = {\n  pulse.min.req = ${QUANTUM}/48000\n` +
                         `  pulse.default.req = ${QUANTUM}/48000\n  pulse.min.quantum = ${QUANTUM}/48000\n}\n`);
  const children = [];
  const run = (name, command, args) => {
    const log = fs.openSync(path.join(dir, `${name}.log`), 'w');
    const child = spawn('setpriv', ['--pdeathsig', 'KILL', command, ...args],
                        { env: { ...process.env, ...env }, stdio: ['ignore', log, log] });
    fs.closeSync(log);
    child.name = name;
    children.push(child);
    return child;
  };
  let stopped = false;
  const kill = () => {
    for (const c of children)
      if (c.exitCode === null && c.signalCode === null)
        c.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  };
  const forget = onExit(() => { if (!stopped) kill(); });

  const logs = () => children.map((c) => {
    let text = '';
    try {
      text = fs.readFileSync(path.join(dir, `${c.name}.log`), 'utf8').trim().split('\n').slice(-5).join('\n');
    } catch {
      // no log
    }
    return `--- ${c.name}:\n${text}`;
  }).join('\n');

  async function stop() {
    if (stopped)
      return;
    stopped = true;
    forget();
    for (const c of [...children].reverse()) {
      if (c.exitCode !== null || c.signalCode !== null)
        continue;
      const ended = new Promise((r) => c.once('exit', r));
      c.kill('SIGTERM');
      if (await Promise.race([ended.then(() => true), sleep(3000).then(() => false)]) === false) {
        c.kill('SIGKILL');
        await ended;
      }
    }
    fs.rmSync(dir, { recursive: true, force: true });
  }

  const started = performance.now();
  try {
    run('dbus-daemon', 'dbus-daemon', ['--session', `--address=${env.DBUS_SESSION_BUS_ADDRESS}`, '--nofork',
                                       '--nopidfile']);
    await waitFor(path.join(dir, 'bus'), 'session bus', 10000, children);
    const pipewire = run('pipewire', 'pipewire', []);
    await waitFor(path.join(dir, 'pipewire-0'), 'PipeWire socket', 10000, children);
    run('wireplumber', 'wireplumber', []);
    run('pipewire-pulse', 'pipewire-pulse', []);
    await waitFor(path.join(dir, 'pulse', 'native'), 'PulseAudio socket', 10000, children);
    // wireplumber's output node comes a moment after it starts: give it
    // that moment, and make sure it is still there.
    await sleep(500);
    const gone = children.find((c) => c.exitCode !== null || c.signalCode !== null);
    if (gone)
      throw new Error(`${gone.name} ended (${gone.exitCode ?? gone.signalCode})`);
    const seconds = (performance.now() - started) / 1000;
    const server = [pipewire, ...children.filter((c) => c.name === 'pipewire-pulse' || c.name === 'wireplumber')];
    return {
      env, stop, seconds,
      // CPU seconds of pipewire, wireplumber and pipewire-pulse so far.
      cpu: () => server.reduce((sum, c) => sum + cpuOf(c.pid), 0),
    };
  } catch (e) {
    const text = logs();
    await stop();
    throw new Error(`the sound server did not start: ${e.message}\n${text}`);
  }
}

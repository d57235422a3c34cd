// The two browsers the page is tested in, headless, each in a fresh profile
// of its own, driven by puppeteer-core: Debian's Chromium over the DevTools
// protocol, and Debian's Firefox ESR over WebDriver BiDi (with a sound
// server the tests start themselves, see sound-server.mjs).
//
// Neither is given anything that would grant what the checks look for: no
// autoplay allowance (sound starts only on the visitor's gesture, as for any
// visitor), and the timers of pages out of sight slowed as every browser
// slows them. A page that must keep time beside the demo's (the pacing's
// stand-in) gets a browser of its own, where it is in front.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { onExit } from './cleanup.mjs';
import { startSoundServer } from './sound-server.mjs';

export const ENGINES = {
  chromium: { name: 'Chromium', executable: '/usr/bin/chromium' },
  firefox: { name: 'Firefox', executable: '/usr/bin/firefox-esr' },
};

// The engine a command-line argument names: 'chromium', 'firefox', or the
// path of either's program.
export function engineOf(arg) {
  const base = path.basename(arg || 'chromium');
  if (/firefox/.test(base))
    return { engine: 'firefox', executable: arg.includes('/') ? arg : ENGINES.firefox.executable };
  if (/chrom/.test(base))
    return { engine: 'chromium', executable: arg.includes('/') ? arg : ENGINES.chromium.executable };
  throw new Error(`not a browser the tests know: ${arg}`);
}

// One sound server for all of a program's Firefox launches, started with
// the first.
let soundServer = null;
export async function soundServerFor(engine) {
  if (engine !== 'firefox')
    return null;
  soundServer ??= await startSoundServer();
  return soundServer;
}

export async function stopSoundServer() {
  await soundServer?.stop();
  soundServer = null;
}

// A launched browser, and how to close it and remove its profile.
function launched(browser, profile) {
  const forget = onExit(() => fs.rmSync(profile, { recursive: true, force: true }));
  return {
    browser,
    close: async () => {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
      forget();
    },
  };
}

// A browser that has not answered a command for this long has stopped
// answering: seen once in Firefox, whose input actions over WebDriver BiDi
// hung, and every command after them (puppeteer waits 180 s by default).
const PROTOCOL_TIMEOUT_MS = 60000;

// Whether `e` says the browser stopped answering.
export function browserStuck(e) {
  return /timed out\. Increase the 'protocolTimeout'/.test(String(e && (e.message || e)));
}

async function launchChromium(executable, { args = [] }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: executable,
    ignoreDefaultArgs: true,
    pipe: true,
    protocolTimeout: PROTOCOL_TIMEOUT_MS,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`, ...args, 'about:blank'],
  });
  return launched(browser, profile);
}

async function launchFirefox(executable, { prefs = {} }) {
  const sound = await soundServerFor('firefox');
  // puppeteer writes its preferences into the profile (user.js).
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: executable,
    headless: true,
    userDataDir: profile,
    env: { ...process.env, ...sound.env },
    extraPrefsFirefox: prefs,
    protocolTimeout: PROTOCOL_TIMEOUT_MS,
  });
  return launched(browser, profile);
}

// Launches `engine` ('chromium' or 'firefox') from `executable`. Options:
// args (Chromium's command line), prefs (Firefox's preferences). Returns {browser, close}; close() also
// removes the profile. Anything still open at the program's exit is killed.
export async function launchBrowser(engine, executable = ENGINES[engine].executable, options = {}) {
  const started = performance.now();
  const launched = engine === 'firefox' ? await launchFirefox(executable, options)
                                        : await launchChromium(executable, options);
  const pid = launched.browser.process()?.pid;
  const forget = onExit(() => { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } });
  const close = launched.close;
  launched.close = async () => {
    await close();
    forget();
  };
  launched.seconds = (performance.now() - started) / 1000;
  return launched;
}

// An uncaught error of the page as one line, the same in both engines
// (Firefox's reads "Error: Error: ...", Chromium's "Error: ...").
export function pageErrorText(e) {
  return String(e).replace(/^(\w*Error): \1: /, '$1: ');
}

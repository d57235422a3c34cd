// The site folder as it is published: from a sub-path of a static host,
// with the program and the page's scripts named by their content.
//
//   node deploy-tests.mjs SITE_DIR [ZIP] [chromium|firefox|PATH_OF_EITHER]
//
// - the folder and the zip: the program and every script under a hashed
//   name, no plain name left in a file or in what the page loads, .nojekyll;
// - a changed .wasm gets a new name, and so do the files that lead a
//   browser to it (scripts/build/web-hash-names.mjs, as scripts/build/web runs it);
// - in Chromium or Firefox ESR (browsers.mjs), headless, the folder served
//   at /some/sub/path/ of a server that has nothing else: a click on Play
//   starts it (picture, sound, the console's reports), every file it asks
//   for is under the sub-path and found, the program and the scripts asked
//   for by their hashed names.
// Ends with a line "N passed, N failed (ENGINE)".
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { engineOf, launchBrowser, stopSoundServer } from './browsers.mjs';
import { checksFor, sleep } from './checks.mjs';
import { centreOf, follow } from './page-state.mjs';
import { serve } from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.argv[2] || 'build-web/site');
const zip = path.resolve(process.argv[3] || 'nukechase-web.zip');
const { engine, executable } = engineOf(process.argv[4]);

// What the page is made of, by its plain names.
const PROGRAM = ['nukechase.js', 'nukechase.wasm'];
const pageScripts = fs.readdirSync(path.join(root, 'web/page')).filter((f) => f.endsWith('.js'));
const PLAIN = [...PROGRAM, ...pageScripts];
const HASHED = /^[\w-]+\.[0-9a-f]{12}\.(js|wasm)$/;
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const mentions = (text, name) => new RegExp(`(?<![\\w.-])${escape(name)}(?![\\w-]|\\.\\w)`).test(text);

const { check, summary } = checksFor(engine);

// The hashed name a plain one became in a folder: stem.HASH.ext.
function hashedNames(dir) {
  const found = {};
  for (const f of fs.readdirSync(dir)) {
    const m = /^(.+)\.[0-9a-f]{12}(\.\w+)$/.exec(f);
    if (m)
      (found[m[1] + m[2]] ||= []).push(f);
  }
  return found;
}

await check('the program and the page\'s scripts by hashed names, no plain name left; .nojekyll; ' +
            'the zip the same', async (expect) => {
  const files = fs.readdirSync(site);
  const hashed = hashedNames(site);
  for (const plain of PLAIN) {
    expect(!files.includes(plain), `the site has ${plain} under its plain name`);
    expect(hashed[plain]?.length === 1, `${plain}: ${hashed[plain]?.length ?? 0} files with a hashed name`);
  }
  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script[^>]*\bsrc\s*=\s*["']([^"']+)["']/g)].map((m) => m[1]);
  expect(scripts.length > 0, 'index.html loads no script');
  for (const src of scripts) {
    expect(HASHED.test(src), `index.html loads ${src}, not a hashed name`);
    expect(files.includes(src), `index.html loads ${src}, which the site does not have`);
  }
  for (const f of ['index.html', ...files.filter((f) => f.endsWith('.js'))]) {
    const text = fs.readFileSync(path.join(site, f), 'utf8');
    for (const plain of PLAIN)
      expect(!mentions(text, plain), `${f} names ${plain}`);
  }
  expect(files.includes('.nojekyll'), 'no .nojekyll in the site');

  const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).split('\n').filter((l) => l);
  expect(listing.includes('nukechase-web/.nojekyll'), 'no .nojekyll in the zip');
  for (const f of files.filter((f) => HASHED.test(f) || f === 'index.html'))
    expect(listing.includes(`nukechase-web/${f}`), `the zip lacks ${f}`);
  for (const plain of PLAIN)
    expect(!listing.includes(`nukechase-web/${plain}`), `the zip has ${plain} under its plain name`);
});

await check('a changed .wasm gets a new name, and so do the program\'s .js, the scripts that name it ' +
            'and index.html; the same files get the same names', async (expect) => {
  const tool = path.join(root, 'scripts/build/web-hash-names.mjs');
  expect(fs.existsSync(tool), 'no scripts/build/web-hash-names.mjs');
  const built = path.join(site, '../web');
  const names = {};
  for (const kind of ['same', 'again', 'changed']) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-hash-'));
    try {
      for (const f of ['index.html', ...pageScripts])
        fs.copyFileSync(path.join(root, 'web/page', f), path.join(dir, f));
      for (const f of PROGRAM)
        fs.copyFileSync(path.join(built, f), path.join(dir, f));
      if (kind === 'changed')
        fs.appendFileSync(path.join(dir, 'nukechase.wasm'), Buffer.from([0]));
      execFileSync('node', [tool, dir, ...PROGRAM, ...pageScripts], { stdio: ['ignore', 'ignore', 'inherit'] });
      names[kind] = { files: fs.readdirSync(dir).sort(), index: fs.readFileSync(path.join(dir, 'index.html'), 'utf8') };
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
  expect(JSON.stringify(names.same) === JSON.stringify(names.again), 'the same files got other names');
  const inSite = fs.readdirSync(site).filter((f) => HASHED.test(f)).sort();
  expect(JSON.stringify(names.same.files.filter((f) => HASHED.test(f))) === JSON.stringify(inSite),
         `the site's names ${inSite} are not what the same files get: ${names.same.files}`);
  const nameOf = (kind, plain) => names[kind].files.find((f) => f.startsWith(plain.replace(/\.\w+$/, '.')) &&
                                                              f.endsWith(path.extname(plain)) && HASHED.test(f));
  for (const plain of ['nukechase.wasm', 'nukechase.js', 'page.js'])
    expect(nameOf('same', plain) !== nameOf('changed', plain),
           `${plain} kept the name ${nameOf('same', plain)} with another .wasm`);
  expect(names.same.index !== names.changed.index, 'index.html is the same with another .wasm');
});

await check('served from a sub-path: a click on Play starts it, picture, sound and reports; every file it ' +
            'asks for is found under the sub-path, the program and the scripts by hashed names', async (expect) => {
  const prefix = '/some/sub/path/';
  const server = await serve({ [prefix]: site });
  // The browser as a visitor has it: sound only after a click.
  const { browser, close } = await launchBrowser(engine, executable);
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    // The page's state read without granting it anything (puppeteer's own
    // evaluate would count as a user's gesture). Chromium: through the
    // DevTools protocol (its WebAudio events, scripts run with no gesture).
    // Firefox has no such protocol under WebDriver BiDi: the page's console
    // lines (page-state.mjs); a script is run in it only once it has been
    // clicked, and Play's place is read through an element handle just
    // before the click (itself a gesture).
    const watch = follow(page);
    const log = watch.log;
    const cdp = engine === 'chromium' ? await page.createCDPSession() : null;
    const audio = [];
    let read, state;
    if (cdp) {
      cdp.on('WebAudio.contextCreated', ({ context }) => audio.push(context.contextState));
      cdp.on('WebAudio.contextChanged', ({ context }) => audio.push(context.contextState));
      await cdp.send('WebAudio.enable');
      read = async (expression) => (await cdp.send('Runtime.evaluate',
        { expression, returnByValue: true, userGesture: false })).result.value;
      state = () => read('window.nukechase && window.nukechase.state');
    } else {
      read = (expression) => page.evaluate(expression);
      state = async () => watch.last.state;
    }
    const until = async (ok, seconds) => {
      for (const end = performance.now() + seconds * 1000; performance.now() < end; await sleep(100))
        if (ok(await state()))
          return true;
      return false;
    };

    await page.goto(server.url);
    expect(await until((s) => s === 'ready', 30), `not ready to play: ${await state()}`);
    let box;
    if (cdp) {
      box = await read(`(() => { const r = document.getElementById('play').getBoundingClientRect();
                                 return { x: r.x + r.width / 2, y: r.y + r.height / 2, shown: r.width > 0 }; })()`);
    } else {
      const [x, y] = await centreOf(page, '#play');
      box = { x, y, shown: x > 0 && y > 0 };
    }
    expect(box.shown, 'no Play button');
    await page.mouse.click(box.x, box.y);
    expect(await until((s) => s !== 'loading' && s !== 'ready', 30) && await state() === 'playing',
           `after the click on Play: ${await state()}`);
    // Until its first frame-rate report (a second of frames drawn).
    const reported = () => log.filter((l) => l.type === 'log' && /^\d+$/.test(l.text)).length >= 2;
    for (const end = performance.now() + 30000; !reported() && performance.now() < end;)
      await sleep(50);
    expect(await state() === 'playing', `at its first report: ${await state()}`);
    const picture = await read(`(() => { const d = document.getElementById('screen').getContext('2d')
                                           .getImageData(0, 0, 800, 600).data;
                                         let lit = 0; for (let i = 0; i < d.length; i += 4) lit += d[i] | d[i + 1] | d[i + 2] ? 1 : 0;
                                         return lit; })()`);
    expect(picture > 10000, `${picture} pixels lit on the canvas`);
    if (!cdp)
      for (const s of watch.states)
        if (s.context && s.context !== audio.at(-1))
          audio.push(s.context);
    expect(audio.at(-1) === 'running', `the audio context went through ${JSON.stringify(audio)}`);
    const reports = log.filter((l) => l.type === 'log' && /^\d+$/.test(l.text));
    expect(reports.length >= 2, `${reports.length} report lines in the console`);
    const errors = log.filter((l) => l.type === 'error' || l.type === 'pageerror');
    expect(errors.length === 0, `errors: ${JSON.stringify(errors.map((l) => l.text))}`);

    const asked = server.requests;
    for (const r of asked) {
      expect(r.url.startsWith(prefix), `asked for ${r.url}, outside ${prefix}`);
      expect(r.status === 200, `asked for ${r.url}: not found`);
    }
    const names = asked.map((r) => path.posix.basename(r.url));
    for (const plain of PLAIN)
      expect(!names.includes(plain), `asked for ${plain} by its plain name`);
    for (const [kind, pattern] of [['the program\'s .wasm', /^nukechase\.[0-9a-f]{12}\.wasm$/],
                                   ['the program\'s .js', /^nukechase\.[0-9a-f]{12}\.js$/],
                                   ['the page\'s script', /^page\.[0-9a-f]{12}\.js$/],
                                   ['the worklet', /^sound-worklet\.[0-9a-f]{12}\.js$/]])
      expect(names.some((n) => pattern.test(n)), `${kind} not asked for by a hashed name: ${names.join(' ')}`);
    // Escape held until the page has seen it: its state leaves 'playing'.
    await page.keyboard.down('Escape');
    const left = await until((s) => s !== 'playing', 10);
    await page.keyboard.up('Escape');
    expect(left && await state() === 'ended', `after Escape: ${await state()}`);
  } finally {
    await close();
    await server.close();
  }
});

await stopSoundServer();
process.exit(summary() ? 0 : 1);

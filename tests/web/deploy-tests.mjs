// The site folder as it is published: from a sub-path of a static host,
// with the program and the page's scripts named by their content.
//
//   node deploy-tests.mjs SITE_DIR [ZIP] [chromium|firefox|PATH_OF_EITHER]
//
// - the folder and the zip: the program and every script under a hashed
//   name, no plain name left in a file or in what the page loads, .nojekyll;
// - a changed .wasm gets a new name, and so do the files that lead a
//   browser to it (scripts/builders/web-hash-names.mjs, as scripts/builders/web runs it);
// - in Chromium or Firefox ESR (browsers.mjs), headless, the folder served
//   at /some/sub/path/ of a server that has nothing else: a click on Play
//   starts it (picture, sound, the console's reports), every file it asks
//   for is under the sub-path and found, the program and the scripts asked
//   for by their hashed names;
// - the service worker under its fixed name beside index.html, with the
//   site's files to keep; the manifest, linked, with its icons;
// - offline: after a first visit the server goes away, and a reload and a
//   new visit still play;
// - a redeploy: the folder replaced by a build whose .wasm differs, the
//   next visit runs the new .wasm, and the files kept for offline use are
//   the new build's alone.
// Ends with a line "N passed, N failed[, N skipped] (ENGINE)".
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { engineOf, launchBrowser, stopSoundServer } from './browsers.mjs';
import { checksFor, sleep, waitFor } from './checks.mjs';
import { centreOf, follow, isReport } from './page-state.mjs';
import { serve } from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.argv[2] || 'build-web/site');
const zip = path.resolve(process.argv[3] || 'nukechase-web.zip');
const { engine, executable } = engineOf(process.argv[4]);

// What the page is made of, by its plain names; the service worker keeps
// its name.
const PROGRAM = ['nukechase.js', 'nukechase.wasm'];
const WORKER = 'offline-worker.js';
const pageScripts = fs.readdirSync(path.join(root, 'web/page')).filter((f) => f.endsWith('.js') && f !== WORKER);
const PLAIN = [...PROGRAM, ...pageScripts];
const HASHED = /^[\w-]+\.[0-9a-f]{12}\.(js|wasm)$/;
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const mentions = (text, name) => new RegExp(`(?<![\\w.-])${escape(name)}(?![\\w-]|\\.\\w)`).test(text);

// Each check starts a browser of its own (visiting): one that stopped
// answering is left behind, and the check run again starts a fresh one.
const { check, summary } = checksFor(engine, { recover: async () => {} });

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
  const tool = path.join(root, 'scripts/builders/web-hash-names.mjs');
  expect(fs.existsSync(tool), 'no scripts/builders/web-hash-names.mjs');
  const built = path.join(site, '../web');
  const names = {};
  for (const kind of ['same', 'again', 'changed']) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-hash-'));
    try {
      for (const f of ['index.html', ...pageScripts, WORKER].filter((f) => fs.existsSync(path.join(root, 'web/page', f))))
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

// The service worker and the manifest as the folder and the zip have them.
function workerOf(dir) {
  const text = fs.readFileSync(path.join(dir, WORKER), 'utf8');
  const build = /^const BUILD = '([0-9a-f]+)';$/m.exec(text)?.[1];
  const kept = JSON.parse(/^const KEPT = (\[[^\]]*\]);$/m.exec(text)?.[1].replace(/,\s*\]$/, ']') || 'null');
  return { build, kept };
}

await check('the service worker by its fixed name beside index.html, keeping the site\'s files; the manifest ' +
            'linked, installable at any path, with its icons; both in the zip', async (expect) => {
  expect(fs.existsSync(path.join(site, WORKER)), `no ${WORKER} in the site`);
  const { build, kept } = workerOf(site);
  expect(build && kept, `${WORKER}: no build or files to keep written in`);
  const files = fs.readdirSync(site).filter((f) => HASHED.test(f) || f === 'index.html' || f === 'data-files.txt');
  const data = fs.readFileSync(path.join(site, 'data-files.txt'), 'utf8').split('\n').filter((l) => l);
  for (const f of [...files, ...data])
    expect(kept.includes(f), `${WORKER} does not keep ${f}`);
  for (const f of kept)
    expect(fs.existsSync(path.join(site, f)), `${WORKER} keeps ${f}, which the site does not have`);

  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  const link = /<link rel="manifest" href="([^"]+)">/.exec(html)?.[1];
  expect(link && !link.startsWith('/') && !/^[a-z]+:/i.test(link), `index.html links no manifest by a relative URL`);
  const manifest = JSON.parse(fs.readFileSync(path.join(site, link), 'utf8'));
  expect(manifest.name === 'nukechase' && manifest.short_name, `the manifest's names: ${manifest.name}, ${manifest.short_name}`);
  expect(manifest.start_url === './' && manifest.scope === './', `start_url ${manifest.start_url}, scope ${manifest.scope}`);
  expect(['fullscreen', 'standalone'].includes(manifest.display), `display ${manifest.display}`);
  expect(manifest.orientation === 'landscape', `orientation ${manifest.orientation}`);
  expect(manifest.background_color === '#000000' && manifest.theme_color === '#000000', 'colours not black');
  expect(manifest.icons?.some((i) => parseInt(i.sizes, 10) >= 192), 'no icon of 192 pixels or more');
  for (const icon of manifest.icons || []) {
    const file = path.join(site, icon.src);
    expect(fs.existsSync(file), `the manifest's icon ${icon.src} is not in the site`);
    const [w, h] = fs.existsSync(file) ? [16, 20].map((at) => fs.readFileSync(file).readUInt32BE(at).toString()) : [];
    expect(icon.sizes === `${w}x${h}`, `the manifest's icon ${icon.src} is ${w}x${h}, not ${icon.sizes}`);
  }
  const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).split('\n');
  for (const f of [WORKER, link, ...(manifest.icons || []).map((i) => i.src)])
    expect(listing.includes(`nukechase-web/${f}`), `the zip lacks ${f}`);
});

// A page as a visitor has it, and what the checks read of it without
// granting it anything (puppeteer's own evaluate would count as a user's
// gesture). Chromium: through the DevTools protocol (its WebAudio events,
// scripts run with no gesture). Firefox has no such protocol under
// WebDriver BiDi: the page's console lines (page-state.mjs); a script is
// run in it only once it has been clicked, and Play's place is read
// through an element handle just before the click (itself a gesture).
// `fresh()` before a reload or another address: the states from then on.
async function visitor(page) {
  const watch = follow(page);
  const cdp = engine === 'chromium' ? await page.createCDPSession() : null;
  let audio = [], since = 0, read, state;
  if (cdp) {
    cdp.on('WebAudio.contextCreated', ({ context }) => audio.push(context.contextState));
    cdp.on('WebAudio.contextChanged', ({ context }) => audio.push(context.contextState));
    await cdp.send('WebAudio.enable');
    read = async (expression) => (await cdp.send('Runtime.evaluate',
      { expression, returnByValue: true, awaitPromise: true, userGesture: false }).catch(() => ({ result: {} })))
      .result.value;
    state = () => read('window.nukechase && window.nukechase.state');
  } else {
    read = (expression) => page.evaluate(expression);
    state = async () => watch.states.slice(since).at(-1)?.state;
  }
  const until = async (ok, seconds) => {
    for (const end = performance.now() + seconds * 1000; performance.now() < end; await sleep(100))
      if (ok(await state()))
        return true;
    return false;
  };
  const v = {
    watch, read, state, until,
    fresh() {
      since = watch.states.length;
      audio = [];
      return watch.log.length;
    },
    // The audio context's states, as the page went through them.
    audio() {
      if (!cdp)
        for (const s of watch.states.slice(since))
          if (s.context && s.context !== audio.at(-1))
            audio.push(s.context);
      return audio;
    },
    // Ready, then a click on Play: whether it plays.
    async play(expect) {
      const ready = await until((s) => s === 'ready', 30);
      expect(ready, `not ready to play: ${await state()}`);
      if (!ready)
        return false;
      let box;
      if (cdp) {
        box = await read(`(() => { const r = document.getElementById('play').getBoundingClientRect();
                                   return { x: r.x + r.width / 2, y: r.y + r.height / 2, shown: r.width > 0 }; })()`);
      } else {
        const [x, y] = await centreOf(page, '#play');
        box = { x, y, shown: x > 0 && y > 0 };
      }
      expect(box?.shown, 'no Play button');
      if (!box?.shown)
        return false;
      await page.mouse.click(box.x, box.y);
      const playing = await until((s) => s !== 'loading' && s !== 'ready', 30) && await state() === 'playing';
      expect(playing, `after the click on Play: ${await state()}`);
      return playing;
    },
    // The pixels lit on the canvas.
    lit: () => read(`(() => { const d = document.getElementById('screen').getContext('2d')
                                .getImageData(0, 0, 800, 600).data;
                              let lit = 0; for (let i = 0; i < d.length; i += 4) lit += d[i] | d[i + 1] | d[i + 2] ? 1 : 0;
                              return lit; })()`),
    // The build the service worker says it keeps (offline.js), from the
    // log's line `from` on: the first that `ok` accepts, null after
    // `seconds`.
    async kept(ok = () => true, seconds = 30, from = 0) {
      for (const end = performance.now() + seconds * 1000; performance.now() < end; await sleep(100)) {
        const found = watch.log.slice(from).map((l) => /^nukechase-offline (.*)$/.exec(l.text))
          .filter((m) => m).map((m) => JSON.parse(m[1])).find(ok);
        if (found)
          return found;
      }
      return null;
    },
    errors: (from = 0) => watch.log.slice(from).filter((l) => l.type === 'error' || l.type === 'pageerror')
      .map((l) => l.text),
  };
  return v;
}

// A browser of its own for a check, with the folder at a sub-path.
const PREFIX = '/some/sub/path/';
async function visiting(dir, body) {
  const server = await serve({ [PREFIX]: dir });
  const { browser, close } = await launchBrowser(engine, executable);
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    await body({ server, browser, page, visit: await visitor(page) });
  } finally {
    await close();
    await server.close();
  }
}

await check('served from a sub-path: a click on Play starts it, picture, sound and reports; every file it ' +
            'asks for is found under the sub-path, the program and the scripts by hashed names', async (expect) => {
  await visiting(site, async ({ server, page, visit }) => {
    await page.goto(server.url);
    expect(await visit.play(expect), 'it does not play');
    // Until its first frame-rate report (a second of frames drawn).
    const reported = () => visit.watch.log.filter(isReport).length >= 2;
    await waitFor(reported, 30000);
    expect(await visit.state() === 'playing', `at its first report: ${await visit.state()}`);
    const picture = await visit.lit();
    expect(picture > 10000, `${picture} pixels lit on the canvas`);
    const audio = visit.audio();
    expect(audio.at(-1) === 'running', `the audio context went through ${JSON.stringify(audio)}`);
    const log = visit.watch.log;
    const reports = log.filter(isReport);
    expect(reports.length >= 2, `${reports.length} report lines in the console`);
    expect(visit.errors().length === 0, `errors: ${JSON.stringify(visit.errors())}`);

    const asked = server.requests;
    for (const r of asked) {
      expect(r.url.startsWith(PREFIX), `asked for ${r.url}, outside ${PREFIX}`);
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
    const left = await visit.until((s) => s !== 'playing', 10);
    await page.keyboard.up('Escape');
    expect(left && await visit.state() === 'ended', `after Escape: ${await visit.state()}`);
  });
});

await check('offline: after a first visit from a sub-path the server goes away; a reload plays (a click on ' +
            'Play, a picture, the sound through the worklet), and a new visit in another tab is ready', async (expect) => {
  await visiting(site, async ({ server, browser, page, visit }) => {
    await page.goto(server.url);
    expect(await visit.until((s) => s === 'ready', 30), `not ready to play: ${await visit.state()}`);
    const kept = await visit.kept();
    expect(kept, 'the page says nothing of being kept for offline use');
    if (engine === 'chromium') {
      const cdp = await page.createCDPSession();
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      expect(installabilityErrors.length === 0, `not installable: ${JSON.stringify(installabilityErrors)}`);
    }
    await server.close();
    const from = visit.fresh();
    await page.reload().catch((e) => expect(false, `the reload: ${e.message}`));
    if (await visit.play(expect)) {
      // Until its first frame-rate report after the reload (a second of
      // frames drawn), read from the console: no script run in the page
      // meanwhile.
      await waitFor(() => visit.watch.log.slice(from).some(isReport), 15000);
      const picture = await visit.lit();
      expect(picture > 10000, `offline, ${picture} pixels lit on the canvas`);
      const audio = visit.audio();
      expect(audio.at(-1) === 'running', `offline, the audio context went through ${JSON.stringify(audio)}`);
      const sound = visit.watch.states.slice(-1)[0]?.sound;
      expect(sound === 'worklet', `offline, the sound through ${sound}, not the worklet`);
    }
    expect(visit.errors(from).length === 0, `offline, errors: ${JSON.stringify(visit.errors(from))}`);

    const other = await browser.newPage();
    const second = await visitor(other);
    await other.goto(server.url).catch((e) => expect(false, `the new visit: ${e.message}`));
    expect(await second.until((s) => s === 'ready', 30), `a new visit offline, not ready: ${await second.state()}`);
  });
});

// A copy of the site as the build would make it with another .wasm: the
// same program with a custom section (`marker`, which a WebAssembly engine
// ignores) added, every name and the service worker's list made again
// with the build's own tools. Returns the new .wasm's hashed name.
function redeployed(dir, marker) {
  fs.cpSync(site, dir, { recursive: true });
  for (const f of fs.readdirSync(dir))
    if (HASHED.test(f) || f === 'index.html' || f === WORKER)
      fs.rmSync(path.join(dir, f));
  for (const f of ['index.html', ...pageScripts, WORKER].filter((f) => fs.existsSync(path.join(root, 'web/page', f))))
    fs.copyFileSync(path.join(root, 'web/page', f), path.join(dir, f));
  const built = path.join(site, '../web');
  fs.copyFileSync(path.join(built, 'nukechase.js'), path.join(dir, 'nukechase.js'));
  const name = Buffer.from(marker);
  const section = Buffer.concat([Buffer.from([0, name.length + 1, name.length]), name]);
  fs.writeFileSync(path.join(dir, 'nukechase.wasm'), Buffer.concat([fs.readFileSync(path.join(built, 'nukechase.wasm')),
                                                                     section]));
  const names = execFileSync('node', [path.join(root, 'scripts/builders/web-hash-names.mjs'), dir, ...PROGRAM,
                                      ...pageScripts], { encoding: 'utf8' });
  const offline = path.join(root, 'scripts/builders/web-offline-files.mjs');
  if (fs.existsSync(offline))
    execFileSync('node', [offline, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return /^nukechase\.wasm (\S+)$/m.exec(names)[1];
}

await check('a redeploy: the folder replaced by a build with another .wasm; the next visit runs the new ' +
            '.wasm, and what is kept for offline use is the new build\'s alone', async (expect) => {
  const live = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-live-'));
  const next = fs.mkdtempSync(path.join(os.tmpdir(), 'nukechase-next-'));
  try {
    fs.cpSync(site, live, { recursive: true });
    const oldWasm = fs.readdirSync(site).find((f) => /^nukechase\.[0-9a-f]{12}\.wasm$/.test(f));
    const newWasm = redeployed(next, 'nukechase-redeployed');
    expect(newWasm !== oldWasm, `the redeployed .wasm kept its name ${oldWasm}`);
    const builds = [site, next].map((dir) => fs.existsSync(path.join(dir, WORKER)) ? workerOf(dir).build : null);
    await visiting(live, async ({ server, page, visit }) => {
      await page.goto(server.url);
      expect(await visit.until((s) => s === 'ready', 30), `not ready to play: ${await visit.state()}`);
      const first = await visit.kept();
      expect(first?.kept === builds[0], `the first visit kept ${JSON.stringify(first)}, not the build ${builds[0]}`);

      // The folder published again, and a visit to it.
      fs.rmSync(live, { recursive: true });
      fs.cpSync(next, live, { recursive: true });
      const asked = server.requests.length;
      const from = visit.fresh();
      await page.goto(server.url);
      expect(await visit.play(expect), 'after the redeploy, it does not play');
      const fetched = server.requests.slice(asked).map((r) => path.posix.basename(r.url));
      expect(fetched.includes(newWasm), `the new .wasm not asked of the server: ${fetched.join(' ')}`);
      const loaded = (await visit.read('performance.getEntriesByType("resource").map((e) => e.name)')) || [];
      expect(loaded.some((u) => u.endsWith('/' + newWasm)) && !loaded.some((u) => u.endsWith('/' + oldWasm)),
             `the page loaded ${loaded.filter((u) => /\.wasm$/.test(u)).join(' ')}, not ${newWasm} alone`);
      const now = await visit.kept((k) => k.kept === builds[1], 30, from);
      expect(now, `the new build ${builds[1]} not kept: ${JSON.stringify(await visit.kept(() => true, 0, from))}`);
      expect(visit.errors(from).length === 0, `errors: ${JSON.stringify(visit.errors(from))}`);

      // What is kept: one cache for this folder, the new build's files.
      const caches = await visit.read(`(async () => {
        const all = {};
        for (const name of await caches.keys())
          all[name] = (await (await caches.open(name)).keys()).map((r) => r.url);
        return all; })()`) || {};
      const scope = server.url;
      const mine = Object.keys(caches).filter((name) => name.includes(scope));
      expect(mine.length === 1 && mine[0].endsWith(builds[1] ?? 'none'),
             `the caches for ${scope}: ${JSON.stringify(mine)}`);
      const urls = caches[mine[0]] || [];
      expect(urls.includes(scope + newWasm) && !urls.some((u) => u.endsWith('/' + oldWasm)),
             `the kept .wasm: ${urls.filter((u) => /\.wasm$/.test(u)).join(' ')}`);
      const { kept } = fs.existsSync(path.join(next, WORKER)) ? workerOf(next) : { kept: [] };
      expect(JSON.stringify(urls.map((u) => u.slice(scope.length)).sort()) === JSON.stringify([...kept].sort()),
             `kept ${urls.length} files, not the new build's ${kept.length}`);
    });
  } finally {
    fs.rmSync(live, { recursive: true, force: true });
    fs.rmSync(next, { recursive: true, force: true });
  }
});

await stopSoundServer();
process.exit(summary() ? 0 : 1);

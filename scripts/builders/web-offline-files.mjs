// Writes into the site's service worker (offline-worker.js, web/page/) the
// files it keeps for offline use and the build they make up, once the
// names carry their hashes (scripts/builders/web-hash-names.mjs):
//
//   node scripts/builders/web-offline-files.mjs SITE
//
// Kept: every file directly in SITE but the worker itself, README.txt and
// dot files (the page, the manifest, the program, the scripts, the data's
// list), and everything under data/ and icons/; not licences/ or source/,
// which nothing plays. The build is a digest of the kept files' names and
// bytes, so any change to one of them is a new worker for the browser.
// Fails, naming it, when a file of data-files.txt is not kept or the worker
// does not have the lines to fill in.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const WORKER = 'offline-worker.js';
const FOLDERS = ['data', 'icons'];
const LEFT_OUT = new Set([WORKER, 'README.txt']);

const [site] = process.argv.slice(2);
const fail = (why) => {
  console.error(`web-offline-files: ${why}`);
  process.exit(1);
};
if (!site)
  fail('usage: node scripts/builders/web-offline-files.mjs SITE');

const under = (dir) => fs.readdirSync(path.join(site, dir), { withFileTypes: true }).flatMap((e) => {
  const name = dir ? `${dir}/${e.name}` : e.name;
  return e.isDirectory() ? under(name) : [name];
});
const kept = [
  ...fs.readdirSync(site, { withFileTypes: true })
    .filter((e) => e.isFile() && !e.name.startsWith('.') && !LEFT_OUT.has(e.name)).map((e) => e.name),
  ...FOLDERS.filter((dir) => fs.existsSync(path.join(site, dir))).flatMap(under),
].sort();

for (const name of ['index.html', 'data-files.txt'])
  if (!kept.includes(name))
    fail(`${site}/${name}: missing`);
for (const name of fs.readFileSync(path.join(site, 'data-files.txt'), 'utf8').split('\n').filter((l) => l))
  if (!kept.includes(name))
    fail(`${name}, in data-files.txt, is not a file of ${site}`);

const digest = crypto.createHash('sha256');
for (const name of kept)
  digest.update(`${name} ${crypto.createHash('sha256').update(fs.readFileSync(path.join(site, name))).digest('hex')}\n`);
const build = digest.digest('hex').slice(0, 16);

const worker = path.join(site, WORKER);
if (!fs.existsSync(worker))
  fail(`${worker}: missing`);
let text = fs.readFileSync(worker, 'utf8');
const fill = (pattern, value) => {
  if (!pattern.test(text))
    fail(`${worker} has no line ${pattern.source}`);
  text = text.replace(pattern, value);
};
fill(/^const BUILD = 'unbuilt';$/m, `const BUILD = '${build}';`);
fill(/^const KEPT = \[\];$/m, `const KEPT = [\n${kept.map((name) => `  ${JSON.stringify(name)},`).join('\n')}\n];`);
fs.writeFileSync(worker, text);
console.log(build);

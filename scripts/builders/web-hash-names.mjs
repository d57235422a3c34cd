// Gives the page's files in a site folder names that carry their content's
// hash, so that a browser holding an old copy of one never pairs it with a
// new copy of another after a redeploy: page.js becomes page.0123456789ab.js,
// and every mention of the old name in index.html and in the other named
// files is rewritten to the new one.
//
//   node scripts/builders/web-hash-names.mjs SITE NAME...
//
// NAMEs are files directly in SITE (the program's .js and .wasm, the page's
// scripts). A file's hash covers its own bytes and those of every file it
// names, directly or through others (scripts may name each other, if only
// in a comment), so a new .wasm gives a new name to the .wasm, to every
// script that names it, and to the scripts that name those. index.html
// keeps its name: it is the address people open. Fails, naming the file,
// when a plain name is left in index.html or a renamed text file, when a
// <script src> of index.html names no file of the site, or when a script
// imports a module the site does not have.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [site, ...names] = process.argv.slice(2);
const fail = (why) => {
  console.error(`web-hash-names: ${why}`);
  process.exit(1);
};
if (!site || !names.length)
  fail('usage: node scripts/builders/web-hash-names.mjs SITE NAME...');

const BINARY = new Set(['.wasm', '.png', '.ogg', '.jpg', '.ico']);
const isText = (name) => !BINARY.has(path.extname(name));
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A name as a word of its own: not the tail of a longer name (xpage.js) nor
// the head of one (page.json, page.js.map); "./page.js" and a sentence's
// full stop after it still count.
const mention = (name) => new RegExp(`(?<![\\w.-])${escape(name)}(?![\\w-]|\\.\\w)`, 'g');

const file = (name) => path.join(site, name);
for (const name of names)
  if (name.includes('/') || !fs.existsSync(file(name)))
    fail(`${name}: no such file directly in ${site}`);
if (!fs.existsSync(file('index.html')))
  fail(`${site}/index.html: missing`);

// The files' bytes as built, with the plain names in them.
const texts = new Map([['index.html', fs.readFileSync(file('index.html'), 'utf8')]]);
const digests = new Map();
for (const name of names) {
  const bytes = fs.readFileSync(file(name));
  digests.set(name, crypto.createHash('sha256').update(bytes).digest('hex'));
  if (isText(name))
    texts.set(name, bytes.toString('utf8'));
}

// What each file names, directly or through the files it names.
const names_in = (name) => (isText(name) ? names.filter((other) => other !== name && mention(other).test(texts.get(name))) : []);
const reaches = (name) => {
  const seen = new Set([name]);
  for (const todo = [name]; todo.length;)
    for (const next of names_in(todo.pop()))
      if (!seen.has(next)) {
        seen.add(next);
        todo.push(next);
      }
  return [...seen].sort();
};
const renamed = new Map();  // plain name -> hashed name
for (const name of names) {
  const hash = crypto.createHash('sha256');
  for (const reached of reaches(name))
    hash.update(`${reached} ${digests.get(reached)}\n`);
  const ext = path.extname(name);
  renamed.set(name, `${name.slice(0, name.length - ext.length)}.${hash.digest('hex').slice(0, 12)}${ext}`);
}

// The copies rewritten and renamed.
const rewrite = (text) => {
  for (const [plain, hashed] of renamed)
    text = text.replace(mention(plain), hashed);
  return text;
};
for (const [name, text] of texts)
  texts.set(name, rewrite(text));
for (const [plain, hashed] of renamed) {
  if (isText(plain)) {
    fs.writeFileSync(file(hashed), texts.get(plain));
    texts.set(hashed, texts.get(plain));
    texts.delete(plain);
  } else {
    fs.copyFileSync(file(plain), file(hashed));
  }
  fs.rmSync(file(plain));
}
fs.writeFileSync(file('index.html'), texts.get('index.html'));

// No plain name left anywhere a browser would read it, and every script of
// the page a file of the site.
for (const [name, text] of texts)
  for (const plain of renamed.keys())
    if (mention(plain).test(text))
      fail(`${name} still names ${plain}`);
for (const [, src] of texts.get('index.html').matchAll(/<script[^>]*\bsrc\s*=\s*["']([^"']+)["']/g))
  if (!/^[a-z]+:/i.test(src) && !fs.existsSync(file(src)))
    fail(`index.html loads ${src}, which is not in the site`);
// The page's modules name each other in their imports (and the worklet's
// modules by a URL made from import.meta.url): each must be a file of the
// site under its new name, or the browser stops the page at the import.
const MODULE_REFERENCES = [
  /\bimport\s[^'"`;]*?\bfrom\s*["']([^"']+)["']/g,
  /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g,
  /\bnew URL\(\s*["']([^"']+)["']\s*,\s*import\.meta\.url\s*\)/g,
];
for (const [name, text] of texts)
  if (path.extname(name) === '.js')
    for (const pattern of MODULE_REFERENCES)
      for (const [, wanted] of text.matchAll(pattern))
        if (!/^[a-z]+:/i.test(wanted) && !fs.existsSync(path.join(site, path.posix.normalize(wanted))))
          fail(`${name} imports ${wanted}, which is not in the site`);
for (const [plain, hashed] of renamed)
  console.log(`${plain} ${hashed}`);

// The page's service worker: keeps the page, the program, its scripts and
// the data after the first visit, so that a reload or a new visit without
// a network still plays, and takes up a new build as soon as the folder is
// published again.
//
// It lives next to index.html under this fixed name (the browser compares
// its bytes to find a new build, so the name must not change), and
// everything it speaks of is relative to where it lives: the folder plays
// offline from any path of any host. The build writes into the copy in the
// site the folder's files to keep (KEPT) and a digest of all of them
// (BUILD): a new build is new bytes here, which the browser installs.
//
// - Names that carry a hash of their content (page.0123456789ab.js) never
//   change their bytes: they come from the cache, or the network once.
// - Every other name (index.html, data-files.txt, data/, the manifest, the
//   icons) is asked of the network first, and the kept copy is used when
//   there is no network: a new index.html leads to the new hashed names.
// - Installing a build fills its own cache (the hashed names it already
//   has are copied, not fetched again); once it is in, it takes over at
//   once and drops the caches of the builds before it, for this folder
//   only (other folders of the same host keep theirs).
const BUILD = 'unbuilt';
const KEPT = [];

const HASHED = /\.[0-9a-f]{12}\.\w+$/;
const SCOPE = new URL('./', self.location.href).href;
const PREFIX = `nukechase ${SCOPE} `;
const CACHE = PREFIX + BUILD;
// The page itself, whichever address opened it (the folder or index.html,
// with a query such as ?trace or not), is kept under one key.
const PAGE = SCOPE + 'index.html';

// The kept name a request of this folder is looked up by; null for what
// this worker leaves to the browser.
function keyOf(request) {
  const url = new URL(request.url);
  if (request.method !== 'GET' || !url.href.startsWith(SCOPE))
    return null;
  const path = url.origin + url.pathname;
  if (path === SCOPE || path === PAGE)
    return PAGE;
  return KEPT.includes(path.slice(SCOPE.length)) ? path : null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(KEPT.map(async (name) => {
      const url = SCOPE + name;
      const hashed = HASHED.test(name);
      let response = hashed ? await caches.match(url) : null;
      // The browser's own cache may hold a hashed name from the visit
      // that brought this worker, and such a copy is always right; any
      // other name is checked with the server.
      response ||= await fetch(url, { cache: hashed ? 'force-cache' : 'no-cache' });
      if (!response.ok)
        throw new Error(`${name}: ${response.status}`);
      await cache.put(url, response);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const dropped = (await caches.keys()).filter((name) => name.startsWith(PREFIX) && name !== CACHE);
    await Promise.all(dropped.map((name) => caches.delete(name)));
    await self.clients.claim();
    for (const client of await self.clients.matchAll({ type: 'window' }))
      client.postMessage(keptWith());
  })());
});

const keptWith = () => ({ kept: BUILD, files: KEPT.length });

// The page asks which build it is kept with.
self.addEventListener('message', (event) => {
  if (event.data === 'kept?' && event.source)
    event.source.postMessage(keptWith());
});

// The cache is the build's as it was installed, all of a piece: what the
// network gives is handed on, never put in it, so that an index.html of a
// later build never sits beside the scripts of this one.
async function kept(key) {
  return (await caches.open(CACHE)).match(key);
}

async function fromCacheFirst(request, key) {
  return (await kept(key)) || fetch(request);
}

async function fromNetworkFirst(request, key) {
  try {
    return await fetch(request);
  } catch (e) {
    const copy = await kept(key);
    if (copy)
      return copy;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const key = keyOf(event.request);
  if (!key)
    return;
  event.respondWith(HASHED.test(key) ? fromCacheFirst(event.request, key)
                                     : fromNetworkFirst(event.request, key));
});

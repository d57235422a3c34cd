// A static server on 127.0.0.1 for the site folder and the benchmark's
// pages (WebAssembly does not load from file://).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain',
  '.png': 'image/png', '.ogg': 'audio/ogg', '.webmanifest': 'application/manifest+json',
};

// A slow network, as a phone may have: `bytesPerSecond` shared by all the
// answers at once, each begun `latencyMs` after its request. Sent in
// pieces of CHUNK bytes, the answers under way taking turns.
const CHUNK = 8192;
function slowly({ bytesPerSecond, latencyMs }) {
  let freeAtMs = 0;   // the network is free again then
  const wait = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)));
  return async (res, bytes) => {
    await wait(latencyMs);
    for (let at = 0; at < bytes.length && !res.destroyed; at += CHUNK) {
      const piece = bytes.subarray(at, at + CHUNK);
      const sendAtMs = Math.max(performance.now(), freeAtMs);
      freeAtMs = sendAtMs + piece.length * 1000 / bytesPerSecond;
      await wait(sendAtMs - performance.now());
      res.write(piece);
    }
    res.end();
  };
}

// Serves `where`: a folder at /, or {'/sub/path/': folder, ...}. The paths in
// `hidden` (within their folder) answer 404, as does anything outside the
// folders. With `network` ({bytesPerSecond, latencyMs}), as slowly as such
// a network. Every request is noted in `requests` as {url, status}. `url` is
// the first folder's address, `origin` the server's.
export function serve(where, { hidden = [], network = null } = {}) {
  const send = network ? slowly(network) : (res, bytes) => res.end(bytes);
  const folders = typeof where === 'string' ? { '/': where } : where;
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const prefix = Object.keys(folders).find((p) => url.startsWith(p));
    let file = null;
    if (prefix) {
      const dir = folders[prefix];
      const rel = path.normalize(url.slice(prefix.length) || 'index.html').replace(/^\/+/, '');
      const candidate = path.join(dir, rel);
      if (!hidden.includes(rel) && candidate.startsWith(dir + path.sep) && fs.existsSync(candidate) &&
          fs.statSync(candidate).isFile())
        file = candidate;
    }
    requests.push({ url, status: file ? 200 : 404 });
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const bytes = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': bytes.length });
    send(res, bytes);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const origin = `http://127.0.0.1:${server.address().port}`;
    resolve({
      url: origin + Object.keys(folders)[0], origin, requests,
      close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    });
  }));
}

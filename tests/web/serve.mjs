// A static server on 127.0.0.1 for the site folder and the benchmark's
// pages (WebAssembly does not load from file://).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain',
  '.png': 'image/png', '.ogg': 'audio/ogg', '.webmanifest': 'application/manifest+json',
};

// Serves `where`: a folder at /, or {'/sub/path/': folder, ...}. The paths in
// `hidden` (within their folder) answer 404, as does anything outside the
// folders. Every request is noted in `requests` as {url, status}. `url` is
// the first folder's address, `origin` the server's.
export function serve(where, { hidden = [] } = {}) {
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
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const origin = `http://127.0.0.1:${server.address().port}`;
    resolve({
      url: origin + Object.keys(folders)[0], origin, requests,
      close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    });
  }));
}

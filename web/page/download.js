// The program and the data fetched with a count of the bytes come so far,
// for the progress bar: a phone on a slow network waits several seconds
// for the 2.9 MB, and is shown how far it has got.
//
// The total is the sum of the files' sizes as the server tells them
// (Content-Length), known once every file has been asked for and has
// answered (over HTTP/2 at once; over HTTP/1.1, with six connections, as
// the first ones finish). Until then the total is not known (null). A file
// sent compressed (Content-Encoding) counts its size on the wire, which
// the browser does not tell: its bytes count up to that size, and it is
// whole when it is in. A file without a size counts what has come.

const TELL_EVERY_MS = 100;   // the progress is told at most this often

export class Download {
  // `changed` is told of the progress, at most every TELL_EVERY_MS.
  constructor(changed) {
    this.changed = changed;
    this.files = [];         // { size (null: not known), got, done }
    this.allAsked = false;   // no more files will be asked for
    this.timer = 0;
  }

  // { loaded, total } in bytes; total null while not known.
  progress() {
    let loaded = 0, total = 0, known = this.allAsked;
    for (const f of this.files) {
      const size = f.done ? f.got : f.size;
      loaded += size === null ? f.got : Math.min(f.got, size);
      if (size === null)
        known = false;
      else
        total += size;
    }
    return { loaded, total: known ? total : null };
  }

  // Every file has been asked for.
  asked() {
    this.allAsked = true;
    this.tell();
  }

  tell(now = false) {
    if (now) {
      clearTimeout(this.timer);
      this.timer = 0;
      this.changed(this.progress());
    } else if (!this.timer) {
      this.timer = setTimeout(() => {
        this.timer = 0;
        this.changed(this.progress());
      }, TELL_EVERY_MS);
    }
  }

  // The bytes of `url` as an ArrayBuffer; throws, naming it, if the server
  // does not have it.
  async get(url) {
    const file = { size: null, got: 0, done: false };
    this.files.push(file);
    try {
      const response = await fetch(url, { cache: 'no-cache' });
      if (!response.ok)
        throw new Error(`nukechase: couldn't load ${url}: ${response.status} ${response.statusText}`);
      const length = Number(response.headers.get('Content-Length'));
      const encoding = response.headers.get('Content-Encoding');
      if (length > 0)
        file.size = length;
      if (!response.body || !response.body.getReader) {
        const bytes = await response.arrayBuffer();
        file.got = bytes.byteLength;
        return bytes;
      }
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done)
          break;
        chunks.push(value);
        file.got += value.length;
        this.tell();
      }
      const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      // Compressed, its size was the wire's: whole, it counts as that.
      if (encoding && encoding !== 'identity' && file.size !== null)
        file.got = file.size;
      return bytes.buffer;
    } finally {
      file.done = true;
      this.tell(true);
    }
  }
}

// The progress bar under the start text while the program and the data
// load: a role=progressbar whose value is the bytes come so far
// (aria-valuenow) of the total (aria-valuemax), with the same in words
// beside it. While the total is not yet known it shows no value (as
// ARIA's indeterminate bar) and says only what has come.
import { progressText } from './texts.js';

export class ProgressBar {
  constructor(doc) {
    this.bar = doc.getElementById('progress');
    this.fill = doc.getElementById('progress-fill');
    this.words = doc.getElementById('progress-text');
  }

  shown() { return !this.bar.hidden; }

  // `loaded` bytes of `total` (null: not known yet).
  set({ loaded, total }) {
    const text = progressText(loaded, total);
    this.bar.hidden = this.words.hidden = false;
    if (total === null) {
      this.bar.removeAttribute('aria-valuenow');
      this.bar.removeAttribute('aria-valuemax');
    } else {
      this.bar.setAttribute('aria-valuemax', String(total));
      this.bar.setAttribute('aria-valuenow', String(Math.min(loaded, total)));
    }
    this.bar.setAttribute('aria-valuetext', text);
    this.fill.style.width = total ? `${(100 * Math.min(loaded, total) / total).toFixed(1)}%` : '0';
    this.words.textContent = text;
  }

  hide() { this.bar.hidden = this.words.hidden = true; }

  // What the state line tells: [loaded, total] as the bar says them
  // (total null while not known), and its words; null when hidden.
  fields() {
    if (this.bar.hidden)
      return null;
    const value = (name) => (this.bar.hasAttribute(name) ? Number(this.bar.getAttribute(name)) : null);
    return [value('aria-valuenow'), value('aria-valuemax'), this.words.textContent];
  }
}

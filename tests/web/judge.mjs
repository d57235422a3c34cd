// What a viewer of the page sees and hears, judged as the desktop real run
// judges it (tests/e2e/viewer.cpp and test_e2e_run.cpp): the same measures
// and the same thresholds, over the canvas and the page's sound output.

// The numbers of the judging, shared with the desktop's real run:
// tests/judging.json.
import fs from 'node:fs';

export const JUDGING = JSON.parse(fs.readFileSync(new URL('../judging.json', import.meta.url), 'utf8'));

// What each stage shows: the chase's interlaced background in many
// colours, the bottom rows of the third explosion picture as it is, and the
// finale's first seconds, black around the title at the top.
export const CHASE_COLOURS = JUDGING.chase_colours, EXPLOSION_SHOWN = JUDGING.explosion_shown,
  TITLE_SHOWN = JUDGING.title_shown;

// The stretches of seconds after the first frame where each moment is
// looked for, and the length of a whole run.
export const MOMENTS = {
  chase: [JUDGING.chase_from_s, JUDGING.chase_to_s],
  explosion: [JUDGING.explosion_from_s, JUDGING.explosion_to_s],
  finale: [JUDGING.finale_from_s, JUDGING.finale_to_s],
};
export const SHORTEST_RUN_S = JUDGING.shortest_run_s, LONGEST_RUN_S = JUDGING.longest_run_s;

// Runs in the page: the scores of the canvas as it is now, for the moments
// named (chase, explosion, finale). The pictures come from the site's
// data/ through the browser's own PNG decoder. The canvas holds exactly the
// bytes the program gave it (opaque, so no premultiplying).
export function pageScores(names) {
  const canvas = document.getElementById('screen');
  const shot = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  const at = (img, x, y) => {
    const i = (y * img.width + x) * 4;
    return (img.data[i] << 16) | (img.data[i + 1] << 8) | img.data[i + 2];
  };
  const shows = (pic, key, px, py, rowFrom, rowTo) => {
    let shown = 0, same = 0;
    for (let y = rowFrom; y < rowTo; y++)
      for (let x = 0; x < pic.width; x++) {
        const sx = px + x, sy = py + y;
        if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height || at(pic, x, y) === key)
          continue;
        shown++;
        same += at(shot, sx, sy) === at(pic, x, y);
      }
    return shown ? same / shown : 0;
  };
  const pictures = window.__judgePictures;
  const scores = {};
  for (const name of names) {
    if (name === 'chase') {
      const colours = new Set();
      for (let y = 0; y < shot.height; y += 3)
        for (let x = 0; x < shot.width; x += 3)
          colours.add(at(shot, x, y));
      scores.chase = colours.size;
    } else if (name === 'explosion') {
      scores.explosion = shows(pictures.stage3, 0xffffff, 0, 0, 500, 600);
    } else if (name === 'finale') {
      const title = pictures.title;
      scores.finale = shows(title, 0x000000, 300 - (title.height >> 1), 2, 0, title.height);
      let black = 0;
      for (let y = 0; y < shot.height; y++)
        for (let x = 0; x < shot.width; x++)
          black += at(shot, x, y) === 0;
      scores.finaleMostlyBlack = black > 800 * 600 / 4;
    }
  }
  return scores;
}

// Runs in the page once: the reference pictures, decoded.
export async function pageLoadPictures() {
  const load = async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return g.getImageData(0, 0, img.width, img.height);
  };
  window.__judgePictures = { stage3: await load('data/rajahdys3.png'), title: await load('data/teksti1.png') };
  return window.__judgePictures.stage3.width > 0 && window.__judgePictures.title.width > 0;
}

// The demo's first frame-rate report comes this long after its first frame:
// where a run's clock starts, however long the page took to load it.
export const REPORT_INTERVAL_S = JUDGING.report_interval_s;

// Sound, from the loudness of the output every 100 ms (16-bit scale).
export const SILENCE_RMS = JUDGING.silence_rms, LATEST_MUSIC_START_S = JUDGING.latest_music_start_s;

export function musicStart(rms) {
  const i = rms.findIndex((v) => v > SILENCE_RMS);
  return i < 0 ? -1 : i / 10;
}

function part(rms, fromS, toS) {
  return rms.slice(Math.floor(fromS * 10), Math.floor(toS * 10));
}

export function peak(rms, fromS, toS) {
  return Math.max(0, ...part(rms, fromS, toS));
}

export function median(rms, fromS, toS) {
  const p = part(rms, fromS, toS).sort((a, b) => a - b);
  return p.length ? p[p.length >> 1] : 0;
}

// Pacing: the typical second of a run and its frames a second over all,
// from the frame-rate reports ({frames, seconds}); 30 a second is a typical
// second of 29 to 31 frames and the whole run within 5% of 30, no slower
// than a stand-in paced the same way beside it allows.
export function pacingOf(reports) {
  if (reports.length < 2 || reports[reports.length - 1].seconds <= reports[0].seconds)
    return { typical: 0, rate: 0 };
  const frames = reports.map((r) => r.frames).sort((a, b) => a - b);
  const drawn = reports.slice(1).reduce((sum, r) => sum + r.frames, 0);
  return {
    typical: frames[frames.length >> 1],
    rate: drawn / (reports[reports.length - 1].seconds - reports[0].seconds),
  };
}

export function pacingProblems(reports, standIn) {
  const TYPICAL = JUDGING.typical_frames, SLACK = JUDGING.typical_frames_slack, RATE = JUDGING.frame_rate,
    TOLERANCE = JUDGING.frame_rate_tolerance;
  const got = pacingOf(reports), allowed = pacingOf(standIn);
  const problems = [];
  if (reports.length < 10)
    problems.push('too short a run to judge its pacing');
  if (got.typical > TYPICAL + SLACK)
    problems.push(`typical second ${got.typical} frames, more than ${TYPICAL + SLACK}`);
  if (got.typical < Math.min(TYPICAL, allowed.typical) - SLACK)
    problems.push(`typical second ${got.typical} frames; the stand-in's ${allowed.typical}`);
  if (got.rate > RATE * (1 + TOLERANCE))
    problems.push(`${got.rate.toFixed(2)} frames a second, faster than 30`);
  if (got.rate < Math.min(RATE, allowed.rate) * (1 - TOLERANCE))
    problems.push(`${got.rate.toFixed(2)} frames a second; the stand-in's ${allowed.rate.toFixed(2)}`);
  return { got, allowed, problems };
}

// Runs in a page of its own beside the demo: a loop paced the way the
// demo's limiter paces it (sleep out the rest of 1000/30 ms in whole ms,
// measure from after the sleep), through the browser's timers, reporting
// like the demo.
export function pageStandIn() {
  window.__standIn = [];
  const budget = 1000 / 30;
  const t0 = performance.now();
  const ticks = () => Math.floor(performance.now() - t0);
  let last = ticks(), timer = last, frames = 0;
  const pass = () => {
    const now = ticks();
    if (now - timer > 1000) {
      window.__standIn.push({ frames, seconds: Math.floor(now / 1000) });
      frames = 0;
      timer = now;
    }
    frames++;
    const elapsed = ticks() - last;
    const sleep = budget > elapsed ? Math.trunc(budget - elapsed) : 0;
    setTimeout(() => {
      last = ticks();
      pass();
    }, sleep);
  };
  pass();
}

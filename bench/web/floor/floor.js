// The least a page showing the demo has to do: put a prepared 800x600
// picture on the canvas 30 times a second and play a tone through an
// AudioWorklet at 44100 Hz, started by a click. Like the demo it writes the
// frames put in the last second and the seconds since the start to the
// console, about once a second, so that the benchmark counts both the same way.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const screen2d = canvas.getContext('2d');
  const overlay = document.getElementById('overlay');
  const status = window.floor = { state: 'ready', frames: 0 };

  // A picture with as many different pixels as the demo's.
  const image = screen2d.createImageData(800, 600);
  for (let y = 0, i = 0; y < 600; y++)
    for (let x = 0; x < 800; x++, i += 4) {
      image.data[i] = (x * 7 + y * 3) & 255;
      image.data[i + 1] = (x ^ y) & 255;
      image.data[i + 2] = (x * y) >> 8 & 255;
      image.data[i + 3] = 255;
    }

  async function play() {
    if (status.state !== 'ready')
      return;
    status.state = 'playing';
    overlay.hidden = true;
    const context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    context.resume();
    await context.audioWorklet.addModule('tone-worklet.js');
    new AudioWorkletNode(context, 'floor-tone', { numberOfInputs: 0, outputChannelCount: [2] })
      .connect(context.destination);

    const start = performance.now();
    let reported = start, frames = 0;
    setInterval(() => {
      screen2d.putImageData(image, 0, 0);
      frames++;
      status.frames++;
      const now = performance.now();
      if (now - reported > 1000) {
        console.log(String(frames));
        console.log(String(Math.floor((now - start) / 1000)));
        frames = 0;
        reported = now;
      }
    }, 33);
  }
  overlay.addEventListener('click', play);
  addEventListener('keydown', play);
})();

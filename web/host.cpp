// The demo in a web page: the hosted demo with the browser's ways of
// sleeping and showing a frame, keys handed to SDL, and SDL_mixer's output
// handed to the page a buffer at a time for Web Audio.
//
// The real SDL 1.2 runs on its dummy video and audio drivers: it draws into
// the screen surface and SDL_mixer mixes into the dummy device. Each flip
// copies the screen into the page's canvas; each sleep gives the browser
// back its thread (ASYNCIFY), which is when the page paints, takes keys and
// feeds the sound.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host.h"

// SDL's own entry for a key a video driver saw (SDL_keyboard.c): it keeps
// the key state SDL_GetKeyState returns and queues the event.
extern "C" int SDL_PrivateKeyboard(Uint8 state, SDL_keysym *key);

// Built without threads, SDL's dummy audio device starts no audio thread
// (scripts/recipes/web/patches/sdl-dummy-audio-no-thread.patch): the page does that
// thread's work instead, a buffer at a time. The link wraps SDL_OpenAudio
// (-Wl,--wrap) so that the host learns the format and the callback SDL_mixer
// opened the device with.
extern "C" int __real_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);

namespace {

bool slept_since_flip = false;
std::vector<Uint32> canvas;  // the canvas's bytes, a pixel a word

// The page's side (web/page/program.js), passed in the module's options.
EM_JS(void, page_show, (const Uint8 *rgba, int w, int h), { Module['nukechaseShow'](rgba, w, h); });
EM_JS(void, page_feed_sound, (), { Module['nukechaseFeedSound'](); });
EM_JS(void, page_ended, (int status), { Module['nukechaseEnded'](status); });
EM_JS(void, page_sound_started, (int channel), { Module['nukechaseSoundStarted'](channel); });

// The demo's clock: the browser's monotonic clock, less the time the demo
// was held. The page holds it while nobody can see or hear it (a page in
// the background, frozen, or whose sound the browser has suspended): the
// picture stops where it is and goes on from there, as the music does.
// The page keeps it where the sound is: sound the output had to play as
// silence, waiting for the page, is time the music did not move on, and
// the picture waits for it too; and an output whose clock runs a little
// fast or slow sets the pace. The clock stands still until it has caught
// up, and never runs backwards.
double clock_origin = -1;
double stopped_ms = 0;     // held so far, the current hold not counted
double held_since = -1;    // the current hold began then (-1: running)
Uint32 last_ticks = 0;

double Now() {
    const double now = emscripten_get_now();
    if (clock_origin < 0)
        clock_origin = now;
    return now - clock_origin;
}

// Held so far, the current hold included.
double StoppedMs() { return stopped_ms + (held_since >= 0 ? Now() - held_since : 0); }

Uint32 Ticks() {
    const double run = Now() - StoppedMs();
    last_ticks = std::max(last_ticks, static_cast<Uint32>(std::max(0.0, run)));
    return last_ticks;
}

// A silent run has no sound to tell it the page was stopped: a sleep that
// ended this much later than asked was the page frozen or put away.
const double STOPPED_GAP_MS = 500;
bool silent = false;

// The browser's timers wake a page a millisecond or two after the time
// asked for, more while it paints; the desktop's SDL_Delay about on time.
// Sleeps ask for that much less, as measured over the last ones, so that
// they last about what the demo asked and it keeps its 30 frames a second.
// A held demo waits in its sleep.
double late_ms = 0;
const double MOST_LATE_MS = 4;
const unsigned HELD_POLL_MS = 20;

void Sleep(Uint32 ms) {
    page_feed_sound();
    const double ask = std::max(0.0, ms - late_ms);
    const double from = Now(), stopped_before = StoppedMs();
    emscripten_sleep(static_cast<unsigned>(std::ceil(ask)));
    while (held_since >= 0)
        emscripten_sleep(HELD_POLL_MS);
    double late = Now() - from - std::ceil(ask) - (StoppedMs() - stopped_before);
    if (late > STOPPED_GAP_MS) {
        if (silent)
            stopped_ms += late;
        late = 0;
    }
    late_ms = std::clamp(late_ms + (late - late_ms) / 8, 0.0, MOST_LATE_MS);
    slept_since_flip = true;
}

// The screen as the canvas's R, G, B, A bytes, whatever SDL's pixel layout.
// The demo's 32-bit screen, 8 bits a colour, takes the quick way: a whole
// output pixel written at once (WebAssembly is little-endian: R is the low
// byte), with the format's shifts held in locals, as stores through a byte
// pointer would otherwise make the compiler read them again every pixel.
void ToCanvas(SDL_Surface *surface) {
    const SDL_PixelFormat *f = surface->format;
    canvas.resize(static_cast<size_t>(surface->w) * surface->h);
    SDL_LockSurface(surface);
    const bool quick = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 &&
                       f->Rmask == 0xffu << f->Rshift && f->Gmask == 0xffu << f->Gshift &&
                       f->Bmask == 0xffu << f->Bshift;
    const int w = surface->w, h = surface->h, pitch = surface->pitch;
    const Uint8 *pixels = static_cast<const Uint8 *>(surface->pixels);
    if (quick) {
        const unsigned r = f->Rshift, g = f->Gshift, b = f->Bshift;
        for (int y = 0; y < h; y++) {
            const Uint32 *row = reinterpret_cast<const Uint32 *>(pixels + y * pitch);
            Uint32 *to = canvas.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; x++) {
                const Uint32 pixel = row[x];
                to[x] = ((pixel >> r) & 0xff) | ((pixel >> g) & 0xff) << 8 | ((pixel >> b) & 0xff) << 16 |
                        0xff000000u;
            }
        }
    } else {
        Uint8 *out = reinterpret_cast<Uint8 *>(canvas.data());
        for (int y = 0; y < h; y++) {
            const Uint8 *row = pixels + y * pitch;
            for (int x = 0; x < w; x++, out += 4) {
                Uint32 pixel = 0;
                SDL_memcpy(&pixel, row + x * f->BytesPerPixel, f->BytesPerPixel);
                SDL_GetRGB(pixel, surface->format, &out[0], &out[1], &out[2]);
                out[3] = 255;
            }
        }
    }
    SDL_UnlockSurface(surface);
}

// A frame that left no time to sleep still lets the page paint and take
// keys before the next one.
int ShowFrame(SDL_Surface *surface) {
    int result = SDL_Flip(surface);
    ToCanvas(surface);
    page_show(reinterpret_cast<const Uint8 *>(canvas.data()), surface->w, surface->h);
    if (!slept_since_flip)
        Sleep(0);
    slept_since_flip = false;
    return result;
}

// A sound started: it is mixed from the mixer's next buffer on, which the
// page times against the frames it shows.
int StartSound(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    const int playing = Mix_PlayChannelTimed(channel, chunk, loops, ticks);
    if (playing >= 0)
        page_sound_started(playing);
    return playing;
}

// SDL's events and mixer; the page's clock, the browser's sleep and display.
const Host web_host = {
    Ticks, Sleep, SDL_PollEvent, SDL_GetKeyState, ShowFrame, StartSound, Mix_Volume,
};

// The device as last opened; no callback while none has been opened in a
// form the page can play as it comes.
SDL_AudioSpec device = {};

}  // namespace

// SDL_mixer asks for the device's own format back (`obtained`), so SDL
// converts nothing and its callback's buffers are what the device plays.
extern "C" int __wrap_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    const int result = __real_SDL_OpenAudio(desired, obtained);
    device = {};
    if (result == 0 && obtained && obtained->format == AUDIO_S16SYS && obtained->channels == 2)
        device = *obtained;
    return result;
}

Host host = web_host;

void ResetHost() { host = web_host; }

extern "C" {

// A key went down (1) or up (0) in the page; `key` is an SDLKey.
EMSCRIPTEN_KEEPALIVE void nukechase_web_key(int down, int key) {
    if (key <= SDLK_UNKNOWN || key >= SDLK_LAST)
        return;
    SDL_keysym keysym = {};
    keysym.sym = static_cast<SDLKey>(key);
    keysym.mod = KMOD_NONE;
    SDL_PrivateKeyboard(down ? SDL_PRESSED : SDL_RELEASED, &keysym);
}

// The page holds the demo (1) or lets it go on (0).
EMSCRIPTEN_KEEPALIVE void nukechase_web_hold(int hold) {
    if (hold && held_since < 0) {
        held_since = Now();
    } else if (!hold && held_since >= 0) {
        stopped_ms += Now() - held_since;
        held_since = -1;
    }
}

// The demo's clock is `ms` ahead of the sound the output plays (behind,
// if negative): it waits that much longer, or goes on that much sooner.
EMSCRIPTEN_KEEPALIVE void nukechase_web_clock_ahead(double ms) {
    if (held_since < 0)
        stopped_ms += ms;
}

// The run has no sound (1): the page cannot tell the clock when it was stopped.
EMSCRIPTEN_KEEPALIVE void nukechase_web_silent(int no_sound) { silent = no_sound != 0; }

// The demo's clock, in ms.
EMSCRIPTEN_KEEPALIVE double nukechase_web_clock() { return Now() - StoppedMs(); }

// Stop, from the page's controls: the demo ends after this frame, as on
// Escape or the window's close button.
EMSCRIPTEN_KEEPALIVE void nukechase_web_quit() {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// One buffer of the mixer's output as planar floats in [-1, 1), at most
// `frames` frames and at most the device's buffer: what one pass of SDL's
// audio thread makes (silence, then the callback unless paused). Returns
// the frames written, 0 while no device is open.
EMSCRIPTEN_KEEPALIVE int nukechase_web_sound(float *left, float *right, int frames) {
    const SDL_audiostatus status = SDL_GetAudioStatus();
    if (status == SDL_AUDIO_STOPPED || !device.callback)
        return 0;
    const int BYTES_PER_FRAME = 4;  // signed 16-bit stereo
    frames = std::min(frames, static_cast<int>(device.size) / BYTES_PER_FRAME);
    static std::vector<Sint16> samples;
    samples.assign(static_cast<size_t>(frames) * 2, 0);
    if (status == SDL_AUDIO_PLAYING) {
        SDL_LockAudio();
        device.callback(device.userdata, reinterpret_cast<Uint8 *>(samples.data()), frames * BYTES_PER_FRAME);
        SDL_UnlockAudio();
    }
    for (int i = 0; i < frames; i++) {
        left[i] = samples[2 * i] / 32768.0f;
        right[i] = samples[2 * i + 1] / 32768.0f;
    }
    return frames;
}

// The device's rate, 0 while none is open.
EMSCRIPTEN_KEEPALIVE int nukechase_web_sound_rate() {
    return SDL_GetAudioStatus() != SDL_AUDIO_STOPPED && device.callback ? device.freq : 0;
}

// The frames of one of the device's buffers (what one call of
// nukechase_web_sound makes at most), 0 while none is open.
EMSCRIPTEN_KEEPALIVE int nukechase_web_sound_frames() {
    return SDL_GetAudioStatus() != SDL_AUDIO_STOPPED && device.callback ? device.samples : 0;
}

}  // extern "C"

int main(int argc, char *argv[]) {
    // The real SDL on its headless drivers: the page shows what it draws
    // and plays what it mixes.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int status = nukechase_main(argc, argv);
    page_ended(status);
    return status;
}

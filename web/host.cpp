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
// (scripts/web/patches/sdl-dummy-audio-no-thread.patch): the page does that
// thread's work instead, a buffer at a time. The link wraps SDL_OpenAudio
// (-Wl,--wrap) so that the host learns the format and the callback SDL_mixer
// opened the device with.
extern "C" int __real_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);

namespace {

bool slept_since_flip = false;
std::vector<Uint32> canvas;  // the canvas's bytes, a pixel a word

// The page's side (web/page/page.js), passed in the module's options.
EM_JS(void, page_show, (const Uint8 *rgba, int w, int h), { Module['nukechaseShow'](rgba, w, h); });
EM_JS(void, page_feed_sound, (), { Module['nukechaseFeedSound'](); });
EM_JS(void, page_ended, (int status), { Module['nukechaseEnded'](status); });

// The browser's timers wake a page a millisecond or two after the time
// asked for, more while it paints; the desktop's SDL_Delay about on time.
// Sleeps ask for that much less, as measured over the last ones, so that
// they last about what the demo asked and it keeps its 30 frames a second.
double late_ms = 0;
const double MOST_LATE_MS = 4;

void Sleep(Uint32 ms) {
    page_feed_sound();
    const double ask = std::max(0.0, ms - late_ms);
    const double from = emscripten_get_now();
    emscripten_sleep(static_cast<unsigned>(std::ceil(ask)));
    const double late = emscripten_get_now() - from - std::ceil(ask);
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

// SDL's clock, events and mixer; the browser's sleep and display.
const Host web_host = {
    SDL_GetTicks, Sleep, SDL_PollEvent, SDL_GetKeyState, ShowFrame, Mix_PlayChannelTimed, Mix_Volume,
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

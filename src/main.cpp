// nukechase: start-up, input, the main loop, the frame limiter and the
// frame-rate report.
#include <cstdio>

#include "extended.h"
#include "kommando.h"

#ifndef NUKECHASE_VIDEO_FLAGS
#error "NUKECHASE_VIDEO_FLAGS must give the video-mode flag word of the program"
#endif

SDL_Surface *screen;
bool running;
kommando *Kommando;
SDL_Event event;
Uint8 *pressed_key;
int temppeli;
int skene;

// The display: 800x600 at 32 bits a pixel, full screen or windowed by program.
const int SCREEN_W = 800;
const int SCREEN_H = 600;
const int SCREEN_BPP = 32;
const Uint32 VIDEO_FLAGS = NUKECHASE_VIDEO_FLAGS;

// The audio device: 44.1 kHz, signed 16-bit little-endian stereo, 1024-frame chunks.
const int AUDIO_RATE = 44100;
const Uint16 AUDIO_FORMAT = AUDIO_S16LSB;
const int AUDIO_CHANNELS = 2;
const int AUDIO_CHUNK = 1024;

// Opens SDL, the display and the audio device. Without a display the demo
// cannot run; without an audio device it runs on silently.
bool InitStuff() {
    running = true;
    SDL_Init(0);
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, VIDEO_FLAGS);
    if (!screen) {
        std::fprintf(stderr, "nukechase: couldn't open the %dx%d display: %s\n", SCREEN_W, SCREEN_H,
                     SDL_GetError());
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (Mix_OpenAudio(AUDIO_RATE, AUDIO_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK) < 0)
        std::fprintf(stderr, "nukechase: no audio device, playing without sound: %s\n", Mix_GetError());
    return true;
}

// Undoes start-up; safe whatever start-up reached.
void Shutdown() {
    Kommando = nullptr;
    Mix_CloseAudio();
    SDL_Quit();
    screen = nullptr;
}

// One event a pass: a quit event (also the one an earlier pass took) or
// Escape held at this moment ends the demo after this frame.
void Events() {
    PollEvent(&event);
    if (event.type == SDL_QUIT)
        running = false;
    pressed_key = KeyState(nullptr);
    if (pressed_key[SDLK_ESCAPE])
        running = false;
}

// Scene 0, the demo. Its first frame starts the music a second time and
// restarts the timeline from there.
void skene1() {
    if (temppeli == 0) {
        temppeli++;
        Kommando->audio();
    }
    Kommando->run();
}

// Scene 1: never selected.
void skene2() {}

// 1000/30 ms, the double nearest to it.
const double FRAME_BUDGET_MS = 1000.0 / 30;

FPS_Limiter::FPS_Limiter() : last_ticks(static_cast<Sint32>(Ticks())) {}

// Sleeps out what is left of the budget, in whole milliseconds (truncated),
// and measures the next frame from after the sleep: a late frame is not
// made up by the next one.
void FPS_Limiter::Limit() {
    Sint32 now = static_cast<Sint32>(Ticks());
    Sint32 elapsed = static_cast<Sint32>(static_cast<Uint32>(now) - static_cast<Uint32>(last_ticks));
    const ext budget = ext(FRAME_BUDGET_MS);
    if (budget > ext(elapsed))
        Delay(static_cast<Uint32>(static_cast<Sint64>(budget - ext(elapsed))));
    last_ticks = static_cast<Sint32>(Ticks());
}

// More than this many ms since the last report writes the next one.
const Uint32 REPORT_INTERVAL_MS = 1000;

void Report(Uint32 &fps_timer, Sint32 &frames) {
    if (Ticks() - fps_timer > REPORT_INTERVAL_MS) {
        std::printf("%d\n", static_cast<int>(frames));
        std::printf("%u\n", static_cast<unsigned>(Ticks() / 1000));
        // Into a pipe or a file standard output is held back in blocks: a
        // log window or `| tee` would see the report only at the end.
        std::fflush(stdout);
        frames = 0;
        fps_timer = Ticks();
    }
}

#ifdef NUKECHASE_HOSTED
int nukechase_main(int, char *[])
#else
int main(int, char *[])
#endif
{
    void (*scenes[2])() = {skene1, skene2};
    temppeli = 0;
    skene = 0;

    if (!InitStuff()) {
        Shutdown();
        return 1;
    }
    kommando demo;
    if (!demo.loaded()) {
        Shutdown();
        return 1;
    }
    demo.audio();
    Kommando = &demo;
    FPS_Limiter limiter;
    Uint32 fps_timer = Ticks();
    Sint32 frames = 0;

    while (running) {
        Events();
        scenes[skene]();
        Flip(screen);
        limiter.Limit();
        Report(fps_timer, frames);
        frames++;
    }

    Shutdown();
    return 0;
}

// nukechase: the demo object and the globals the whole program shares.
#pragma once

#include "host.h"
#include "pictures.h"

// Globals of the application shell (main.cpp).
extern SDL_Surface *screen;   // the 800x600x32 display surface; all drawing targets it
extern bool running;          // the main loop runs while it is true
class kommando;
extern kommando *Kommando;    // the one demo object, for the scene functions
extern SDL_Event event;       // the event most recently taken from SDL's queue
extern Uint8 *pressed_key;    // SDL's key-state array
extern int temppeli;          // 0 until the first frame of scene 0 has started
extern int skene;             // index of the scene that runs

// Relative paths of the pictures and sounds, each in a fixed 20-byte entry.
// A picture or sound is named everywhere by its index here.
extern const char kuvat[11][20];
extern const char samples[3][20];

// The demo: owns every picture and sound and the timeline state. Exactly one
// exists, in the entry function's storage; nothing it loads is ever freed.
class kommando {
public:
    Mix_Chunk *chunks[3] = {};      // 0 the music, 1 the impact, 2 the finale sound
    SDL_Rect dst = {};              // where the last sprite or picture blit drew (written back by SDL)
    SDL_Rect src = {};              // the chase's clear strip; the explosion's and finale's source windows
    SDL_Surface *images[11] = {};
    Uint32 start_ticks = 0;         // tick count at which the current stretch of the timeline began
    Sint32 monster_x = 0;
    Sint32 nuke_x = 0;
    Sint32 monster_y = 0;
    Sint32 nuke_y = 0;
    Sint32 exit_shift = 0;          // the finale's slide to the left; the demo ends once it passes 600
    Sint32 elapsed = 0;             // ms since start_ticks, taken at the start of every frame
    Sint32 phase = 0;               // 0 chase, 1-4 explosion, 5 transition, 6 finale
    Sint32 frame_count = 0;         // calls of background(): drives its interlacing

    kommando();

    void run();          // the scene director: one frame of the timeline
    void heaven();       // one finale frame
    void fire();         // one explosion frame
    void superman();     // moves and draws the monster and the nuke
    void background();   // the interlaced background pattern
    void colorize();     // the monster's moving XOR pattern
    void lataa_kuvat();  // loads the pictures and sounds
    void audio();        // starts the music and the timeline

    // False when a picture, or (with an open audio device) a sound, failed to
    // load; the loader has already said which, on standard error.
    bool loaded() const;
};

// The loader readies the pictures for fast blits (true unless a test or a
// benchmark compares against the pictures as loaded).
extern bool prepare_pictures;

// The application shell (main.cpp).
bool InitStuff();
void Events();
void skene1();
void skene2();
void Shutdown();

// Paces the main loop to 1000/30 ms a frame, measured from the end of the
// previous Limit().
class FPS_Limiter {
public:
    Sint32 last_ticks;

    FPS_Limiter();
    void Limit();
};

// The frame-rate report: once more than a second has passed since fps_timer,
// writes the frames of that interval and SDL's whole seconds to stdout.
void Report(Uint32 &fps_timer, Sint32 &frames);

// A controlled world for the hosted demo: a clock its owner moves, scripted
// input, and a record of the sleeps, flips and mixer calls the demo makes.
// The tests, the benchmarks, the frame renderer and the capture program all
// drive the demo through it.
//
// A World points `host` at itself while it lives. The clock returns `now`
// and then moves it on by `step` ms, so a test can make every reading a
// reading of its own; Delay() moves it on by the time asked for. With `step`
// 0 every frame lasts exactly 33 ms, as in a real run on a fast machine.
#pragma once

#include <functional>
#include <vector>

#include "kommando.h"
#include "mixer_model.h"

struct MixCall {
    enum Kind { Play, Volume } kind;
    int channel;   // the channel asked for (Play) or set (Volume)
    int chunk;     // Play: index of the chunk in the demo's chunks, -1 if unknown
    int value;     // Play: the channel the mixer chose; Volume: the volume
    Uint32 at;     // the clock when the call was made
    Mix_Chunk *pointer;
};

class World {
public:
    Uint32 now = 0;
    Uint32 step = 0;                    // ms the clock moves on after each reading
    int readings = 0;                   // clock readings so far
    std::vector<Uint32> delays;         // every Delay() asked for, in order
    std::vector<MixCall> mixer;         // every play and volume call, in order
    std::vector<SDL_Event> events;      // handed out one per poll, in order
    int polls = 0;
    int flips = 0;
    int escape_from_poll = -1;          // Escape is held at this poll (1-based) and later
    bool forward_mixer = true;          // also make the real mixer calls; else `model` answers
    // The channels as SDL_mixer would keep them, on this clock: what the
    // demo's calls get back when the real mixer is not used. Its sample 0 is
    // the clock at the start of run_program (or at construction).
    MixerModel model;
    Uint32 model_origin = 0;
    bool plays_fail = false;            // every play call fails, as with no free channel
    Uint8 keys[SDLK_LAST] = {};

    // Runs at every flip, after the frame is drawn: look at `screen`, move the
    // clock, or clear `running` to end the run after this pass.
    std::function<void()> on_flip;
    // Runs at every clock reading, before the value is returned.
    std::function<void()> on_tick;

    World();
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Queues a quit event behind `before` mouse-motion events.
    void queue_quit(int before = 0);

    // Runs the whole program in this process, from the working directory,
    // which must hold data/. Returns its exit status.
    int run_program();

    // Index of a chunk in the demo's chunks table, as recorded at the first flip.
    int chunk_index(Mix_Chunk *chunk) const;

    Mix_Chunk *chunks[3] = {};
};

// The program's globals back at their start-up values, as a fresh process has them.
void ResetGlobals();

// Brings up the dummy display and audio device and a loaded demo object, for
// tests that drive kommando's operations frame by frame. `Kommando` points at it.
class DemoFixture {
public:
    DemoFixture();
    ~DemoFixture();
    kommando *demo = nullptr;

private:
    alignas(kommando) unsigned char storage[sizeof(kommando)];
};

// A w x h XRGB picture of one colour, without a colour key.
SDL_Surface *SolidPicture(int w, int h, Uint32 rgb);

// Puts `picture` in place of the demo's image `index`.
void ReplaceImage(kommando &demo, int index, SDL_Surface *picture);

// The pixel at (x, y) of a 32-bit surface.
Uint32 PixelAt(const SDL_Surface *surface, int x, int y);

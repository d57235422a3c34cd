/*
 * Replaces the demo's host calls with hooks that drive a Bench: reading the clock returns the
 * bench's time and then advances it by its step, each delay adds its length, polls hand out queued
 * events one per call, keys come from the bench's array, and flips and mixer calls are counted or
 * recorded at the current time. The hooks reach the bench through one file-level pointer that the
 * constructor sets, so they may only run while a Bench lives. DemoFixture clears the globals,
 * builds the demo in its own storage and publishes it as Kommando.
 */
#include "harness.h"

#include <new>

static Bench *current;

// The value returned is the time before the step: with now 100 and step 10, this call gives 100
// and the next gives 110.
static Uint32 bench_ticks() {
    if (current->on_tick)
        current->on_tick();
    current->readings++;
    Uint32 value = current->now;
    current->now += current->step;
    return value;
}

static void bench_delay(Uint32 ms) {
    current->delays.push_back(ms);
    current->now += ms;
}

static int bench_poll(SDL_Event *e) {
    current->polls++;
    // From the escape_from_poll-th poll on, Escape reads as held; 0 leaves it off.
    if (current->escape_from_poll > 0 && current->polls >= current->escape_from_poll)
        current->keys[SDLK_ESCAPE] = 1;
    if (current->events.empty())
        return 0;
    *e = current->events.front();
    current->events.erase(current->events.begin());
    return 1;
}

static Uint8 *bench_keys(int *numkeys) {
    if (numkeys)
        *numkeys = SDLK_LAST;
    return current->keys;
}

static int bench_flip(SDL_Surface *surface) {
    current->flips++;
    // A play recorded before Kommando was set got chunk -1, so the first flip after it is set
    // copies the chunk pointers and resolves those plays from their stored pointers.
    if (Kommando && !current->chunks[0]) {
        // The music's first start came before the demo object was published.
        for (int i = 0; i < 3; i++)
            current->chunks[i] = Kommando->chunks[i];
        for (MixCall &call : current->mixer)
            if (call.kind == MixCall::Play && call.chunk < 0)
                call.chunk = current->chunk_index(call.pointer);
    }
    if (current->on_flip)
        current->on_flip();
    (void)surface;
    return 0;
}

static int chunk_of(Mix_Chunk *chunk) {
    if (Kommando)
        for (int i = 0; i < 3; i++)
            if (Kommando->chunks[i] == chunk)
                return i;
    return current->chunk_index(chunk);
}

static int bench_play(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    // Without forwarding, a play asking for -1 reports channel 0.
    int chosen = current->forward_mixer ? Mix_PlayChannelTimed(channel, chunk, loops, ticks)
                                        : (channel < 0 ? 0 : channel);
    current->mixer.push_back({MixCall::Play, channel, chunk_of(chunk), chosen, current->now, chunk});
    return chosen;
}

static int bench_volume(int channel, int volume) {
    current->mixer.push_back({MixCall::Volume, channel, -1, volume, current->now, nullptr});
    return current->forward_mixer ? Mix_Volume(channel, volume) : volume;
}

Bench::Bench() {
    current = this;
    host = {bench_ticks, bench_delay, bench_poll, bench_keys, bench_flip, bench_play, bench_volume};
}

Bench::~Bench() {
    ResetHost();
    current = nullptr;
}

// With before 2, the quit is the third event polled.
void Bench::queue_quit(int before) {
    for (int i = 0; i < before; i++) {
        SDL_Event motion = {};
        motion.type = SDL_MOUSEMOTION;
        events.push_back(motion);
    }
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    events.push_back(quit);
}

int Bench::run_program() {
    ResetGlobals();
    char name[] = "nukechase_windowed";
    char *argv[] = {name, nullptr};
    return nukechase_main(1, argv);
}

int Bench::chunk_index(Mix_Chunk *chunk) const {
    for (int i = 0; i < 3; i++)
        if (chunk && chunks[i] == chunk)
            return i;
    return -1;
}

void ResetGlobals() {
    screen = nullptr;
    running = false;
    Kommando = nullptr;
    event = SDL_Event{};
    pressed_key = nullptr;
    temppeli = 0;
    skene = 0;
}

DemoFixture::DemoFixture() {
    ResetGlobals();
    InitStuff();
    // The object lives in storage, so the destructor ends it with an explicit call, after Kommando
    // is cleared and Shutdown has run.
    demo = new (storage) kommando;
    Kommando = demo;
}

DemoFixture::~DemoFixture() {
    Kommando = nullptr;
    Shutdown();
    demo->~kommando();
}

Uint32 PixelAt(const SDL_Surface *surface, int x, int y) {
    // The pitch counts bytes, and each pixel is read as one 32-bit word.
    const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
    return reinterpret_cast<const Uint32 *>(row)[x];
}

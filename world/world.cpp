/*
 * Routes the hosted demo's clock, sleeps, event polls, key state, flips and mixer calls into the
 * World constructed last, through the `host` table its constructor fills and its destructor
 * resets. Each hook reads and updates that World's public fields, so a caller sets them before
 * running the demo and reads the counts and records afterwards. The fixture and picture helpers
 * prepare a loaded demo object and test surfaces.
 */
#include "world.h"

#include <new>

// The World every hook works on: set by the constructor and cleared by the destructor, so the
// hooks need a live World.
static World *current;

static Uint32 bench_ticks() {
    if (current->on_tick)
        current->on_tick();
    // With now 100 and step 5, three readings return 100, 105 and 110.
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
    // With escape_from_poll 3, the third poll and every later one leave Escape held, whether or
    // not an event is queued.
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
    // Runs once: the first flip where Kommando exists copies its three chunks, then fills in plays
    // recorded as -1 before then.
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

// Prefers the live demo's table; once Kommando is cleared it falls back to the copy taken at the
// first flip, or -1.
static int chunk_of(Mix_Chunk *chunk) {
    if (Kommando)
        for (int i = 0; i < 3; i++)
            if (Kommando->chunks[i] == chunk)
                return i;
    return current->chunk_index(chunk);
}

// Where the model's clock stands: samples since its origin.
static std::uint64_t model_sample() { return SampleAt(current->now - current->model_origin); }

static int bench_play(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    // plays_fail wins: no mixer is asked, and -1 is both recorded and returned.
    int chosen = current->plays_fail      ? -1
                 : current->forward_mixer ? Mix_PlayChannelTimed(channel, chunk, loops, ticks)
                                          : current->model.play(model_sample(), channel, chunk, loops, ticks);
    current->mixer.push_back({MixCall::Play, channel, chunk_of(chunk), chosen, current->now, chunk});
    return chosen;
}

static int bench_volume(int channel, int volume) {
    // Records the volume asked for, not what the mixer returns.
    current->mixer.push_back({MixCall::Volume, channel, -1, volume, current->now, nullptr});
    return current->forward_mixer ? Mix_Volume(channel, volume)
                                  : current->model.volume(model_sample(), channel, volume);
}

World::World() {
    current = this;
    host = {bench_ticks, bench_delay, bench_poll, bench_keys, bench_flip, bench_play, bench_volume};
}

World::~World() {
    ResetHost();
    current = nullptr;
}

void World::queue_quit(int before) {
    for (int i = 0; i < before; i++) {
        SDL_Event motion = {};
        motion.type = SDL_MOUSEMOTION;
        events.push_back(motion);
    }
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    events.push_back(quit);
}

int World::run_program() {
    ResetGlobals();
    // Set after the reset, so the model counts samples from the program's own start.
    model_origin = now;
    char name[] = "nukechase_windowed";
    char *argv[] = {name, nullptr};
    return nukechase_main(1, argv);
}

int World::chunk_index(Mix_Chunk *chunk) const {
    // A null chunk never matches, even while the table still holds nulls before the first flip.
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
    // Built in the fixture's own aligned storage, so the destructor must end its life by hand
    // after Shutdown.
    demo = new (storage) kommando;
    Kommando = demo;
}

DemoFixture::~DemoFixture() {
    Kommando = nullptr;
    Shutdown();
    demo->~kommando();
}

SDL_Surface *SolidPicture(int w, int h, Uint32 rgb) {
    // These masks put red in bits 16–23, green in 8–15 and blue in 0–7, so rgb 0xFF0000 fills the
    // picture red.
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    SDL_FillRect(picture, nullptr, rgb);
    return picture;
}

void ReplaceImage(kommando &demo, int index, SDL_Surface *picture) {
    // Frees the old image first; the demo then holds `picture`.
    SDL_FreeSurface(demo.images[index]);
    demo.images[index] = picture;
}

Uint32 PixelAt(const SDL_Surface *surface, int x, int y) {
    // Steps rows by pitch rather than w * 4, since rows can be padded; x and y must lie inside the
    // surface.
    const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
    return reinterpret_cast<const Uint32 *>(row)[x];
}

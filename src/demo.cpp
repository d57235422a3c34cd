// nukechase: the demo object, the scene director and the effects.
//
// Arithmetic: floating-point expressions are carried in extended precision
// (a 64-bit significand: extended.h) with their constants as doubles, a value is rounded
// to double where it goes into a sine or cosine and to float where a float is
// stored, and conversions to integers truncate toward zero. The positions on
// screen depend on it: 800 - 10 * 1.1 is a hair under 789 in extended
// precision and puts the nuke at x 788, where double arithmetic says 789.
#include <climits>
#include <cmath>
#include <cstdio>

#include <SDL_image.h>

#include "halve.h"
#include "pattern.h"
#include "kommando.h"

const char kuvat[11][20] = {
    "data/monsteri.png",  "data/nuklear.png",   "data/rajahdys1.png", "data/rajahdys2.png",
    "data/rajahdys3.png", "data/rajahdys4.png", "data/nukklear1.png", "data/nukklear2.png",
    "data/nukklear3.png", "data/teksti1.png",   "data/teksti2.png",
};

const char samples[3][20] = {"data/DEMOBIISI.ogg", "data/explosion.ogg", "data/rokket.ogg"};

// The see-through colour of each picture, by index into kuvat.
const ColourKey colour_keys[11] = {
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 128}, {255, 255, 128},
    {255, 255, 128}, {0, 0, 0},       {0, 255, 255},
};

// Indices into kuvat and samples.
enum { MONSTER = 0, NUKE = 1, CENTRE_PIECE = 6, TITLE = 9, MESSAGE = 10 };
enum { MUSIC = 0, IMPACT_SOUND = 1, FINALE_SOUND = 2 };

const int SCREEN_W = 800;
const int SCREEN_H = 600;

// a - b on the 32-bit wheel: the timeline's clock differences wrap like the
// tick counter they come from.
static Sint32 wrap_sub(Sint32 a, Sint32 b) {
    return static_cast<Sint32>(static_cast<Uint32>(a) - static_cast<Uint32>(b));
}

// ---------------------------------------------------------------- assets

kommando::kommando() {
    exit_shift = 0;
    phase = 0;
    frame_count = 0;
    lataa_kuvat();
}
// What a picture becomes depends on how its PNG was saved, and is decided
// here, the same whichever SDL 1.2 library draws it:
// - RGB (24-bit): keyed with its colour, and (images 1 to 10) converted to
//   the display's format with run-length acceleration, which draws the same
//   pixels many times faster.
// - palette or grey (8-bit): keyed with the palette entry nearest its colour
//   and drawn as loaded.
// - with per-pixel alpha: no key; its alpha alone says what shows. SDL 1.2
//   has always ignored a key on such a picture, sdl12-compat would apply it.
// The monster has been made XRGB by then and is keyed like an RGB picture;
// it is never converted again, its pixels being rewritten every frame.
bool prepare_pictures = true;

// Stops at the first file that cannot be had, with one line naming it;
// loaded() then tells the caller.
void kommando::lataa_kuvat() {
    for (int i = 0; i < 11; i++) {
        images[i] = IMG_Load(kuvat[i]);
        if (!images[i]) {
            std::fprintf(stderr, "nukechase: couldn't load %s: %s\n", kuvat[i], IMG_GetError());
            return;
        }
        if (i == MONSTER) {
            images[i] = as_monster_format(images[i]);
            if (!images[i]) {
                std::fprintf(stderr, "nukechase: couldn't convert %s: %s\n", kuvat[i], SDL_GetError());
                return;
            }
        }
    }
    for (int i = 0; i < 11; i++) {
        const ColourKey &key = colour_keys[i];
        if (!images[i]->format->Amask)
            SDL_SetColorKey(images[i], SDL_SRCCOLORKEY, SDL_MapRGB(images[i]->format, key.r, key.g, key.b));
    }
    if (prepare_pictures)
        for (int i = MONSTER + 1; i < 11; i++)
            images[i] = ready_to_blit(images[i], screen, colour_keys[i]);
    // Without an audio device the mixer can load nothing: the demo plays silent.
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr))
        return;
    for (int i = 0; i < 3; i++) {
        SDL_RWops *file = SDL_RWFromFile(samples[i], "rb");
        if (!file) {
            std::fprintf(stderr, "nukechase: couldn't open %s: %s\n", samples[i], SDL_GetError());
            return;
        }
        chunks[i] = Mix_LoadWAV_RW(file, 1);
        if (!chunks[i]) {
            std::fprintf(stderr, "nukechase: couldn't load %s: %s\n", samples[i], Mix_GetError());
            return;
        }
    }
}

bool kommando::loaded() const {
    for (SDL_Surface *image : images)
        if (!image)
            return false;
    if (Mix_QuerySpec(nullptr, nullptr, nullptr))
        for (Mix_Chunk *chunk : chunks)
            if (!chunk)
                return false;
    return true;
}

// Starts one more playback of the music on a free channel; the earlier ones
// play on.
const int MUSIC_VOLUME = 25;  // of the mixer's 128

// Starts a sound on `channel` (-1: the first free one) and sets that
// channel's volume. No chunk (a silent run) plays nothing; a failed play
// leaves every channel's volume alone.
static void play(int channel, Mix_Chunk *chunk, int volume) {
    if (!chunk)
        return;
    int playing = PlayChannel(channel, chunk, 0, -1);
    if (playing >= 0 && volume >= 0)
        Volume(playing, volume);
}

void kommando::audio() {
    start_ticks = Ticks();
    play(-1, chunks[MUSIC], MUSIC_VOLUME);
}

// ---------------------------------------------------------------- director

const Sint32 EXIT_SHIFT_LIMIT = 600;  // the centre piece has slid off: the demo is over
const Uint16 CLEAR_STRIP_W = 80;      // the strip cleared behind the nuke each chase frame
const int FINALE_VOLUME = 128;

void kommando::run() {
    if (exit_shift > EXIT_SHIFT_LIMIT)
        running = false;
    elapsed = static_cast<Sint32>(Ticks() - start_ticks);

    if (phase == 0) {
        // Black out where the nuke was drawn last frame (dst, as the blit clipped it).
        src.x = dst.x;
        src.y = dst.y;
        src.w = CLEAR_STRIP_W;
        src.h = static_cast<Uint16>(images[NUKE]->h);
        Fill(screen, &src, 0);
        background();
        colorize();
        superman();
    } else if (phase <= 4) {
        fire();
    } else if (phase == 5) {
        phase = 6;
        SDL_FillRect(screen, nullptr, 0);
        play(-1, chunks[FINALE_SOUND], FINALE_VOLUME);
        start_ticks = Ticks();
    } else {
        heaven();
    }
}

// ---------------------------------------------------------------- the chase

const Sint32 IMPACT_MS = 32500;   // the chase ends once elapsed passes this
const int IMPACT_CHANNEL = 2;
const int DUCK_WINDOW = 60;       // the duck starts when the nuke's left edge is this close

// The nuke's six flights from the right. Each runs until its last ms and puts
// the nuke at 800 - (e - origin) / step, or * step for the fast fifth flight;
// the sixth starts 1000 px off screen and flies at the monster's lower edge.
struct Flight {
    Sint32 last_ms;
    Sint32 origin_ms;
    double step;
    bool multiply;
    bool low;
};
const Flight flights[] = {
    {8999, 0, 10.0, false, false},      {15999, 9000, 7.0, false, false},
    {19999, 16000, 5.0, false, false},  {22999, 20000, 2.0, false, false},
    {24999, 23000, 1.1, true, false},   {INT_MAX, 30000, 5.0, false, true},
};

static const Flight &flight_at(Sint32 e) {
    for (const Flight &flight : flights)
        if (e <= flight.last_ms)
            return flight;
    return flights[5];
}

void kommando::superman() {
    const Sint32 e = elapsed;
    const int w0 = images[MONSTER]->w;
    const int h0 = images[MONSTER]->h;

    if (phase == 0 && e > IMPACT_MS) {
        play(IMPACT_CHANNEL, chunks[IMPACT_SOUND], -1);
        phase++;
    }
    if (e > IMPACT_MS - 1) {
        // The impact: both sprites at the corner where the nuke was last drawn.
        Blit(images[MONSTER], nullptr, screen, &dst);
        Blit(images[NUKE], nullptr, screen, &dst);
        return;
    }

    // The monster ducks while the nuke's left edge sweeps over it.
    monster_y = SCREEN_H / 2 - h0 / 2;
    Sint32 monster_right = monster_x + w0;
    Sint32 d = monster_right - nuke_x;
    if (monster_right > nuke_x - DUCK_WINDOW && d - DUCK_WINDOW <= 299)
        monster_y += trunc32(ext(std::sin(static_cast<double>(ext(d + 20) / ext(120.0)))) * ext(150.0));
    // It walks towards the centre, which it would reach at 35 s.
    monster_x = trunc32(ext(SCREEN_W / 2 - w0 / 2) * (ext(e) / ext(35000.0)));
    dst.y = static_cast<Sint16>(monster_y);
    dst.x = static_cast<Sint16>(monster_x);
    Blit(images[MONSTER], nullptr, screen, &dst);

    const Flight &flight = flight_at(e);
    ext travelled = flight.multiply ? ext(wrap_sub(e, flight.origin_ms)) * ext(flight.step)
                                    : ext(wrap_sub(e, flight.origin_ms)) / ext(flight.step);
    nuke_x = trunc32(ext(SCREEN_W) - travelled);
    nuke_y = flight.low ? SCREEN_H / 2 + h0 / 2 : SCREEN_H / 2 - h0 / 2;
    dst.x = static_cast<Sint16>(nuke_x);
    dst.y = static_cast<Sint16>(nuke_y);
    Blit(images[NUKE], nullptr, screen, &dst);
}

// ---------------------------------------------------------------- background

// The middle band, rows 151 to 449, is drawn at half brightness every call;
// the rows above and below it only in some calls.
const int BAND_TOP = 151;
const int BAND_BOTTOM = 449;

void kommando::background() {
    const Sint32 e = elapsed;
    const float column_scale = static_cast<float>(
        ext(std::sin(static_cast<double>(ext(e) / ext(100.0)))) *
        ext(std::cos(static_cast<double>(ext(e) / ext(200.0)))));
    const float row_shift = static_cast<float>(
        (ext(std::cos(static_cast<double>(ext(e) / ext(500.0)))) + ext(2.0)) * (ext(e) / ext(10.0)));
    const Sint32 pixel_gain =
        trunc32((ext(std::sin(static_cast<double>(ext(e) / ext(300.0)))) + ext(2.0)) * ext(888888.0));

    frame_count++;
    const int p = frame_count % 2;
    const bool outer_rows = frame_count % 25 > 20 || frame_count % 3 == 1;

    // Column c = 2(j - 1) + p lands on pixel 2j, j = 1..399: pixel 0 and the
    // odd pixels are never written.
    const ChannelHalver halve(screen->format);
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock)
        SDL_LockSurface(screen);
    Uint8 *pixels = static_cast<Uint8 *>(screen->pixels);
    Sint32 t[PATTERN_COLUMNS];
    for (int r = p; r < SCREEN_H; r += 2) {
        const bool middle = r >= BAND_TOP && r <= BAND_BOTTOM;
        if (!middle && !outer_rows)
            continue;
        pattern_row(r, p, column_scale, row_shift, t);
        Uint32 *row = reinterpret_cast<Uint32 *>(pixels + r * screen->pitch);
        // The product wraps on 32 bits; the outer rows get all of them.
        if (middle) {
            for (int j = 1; j < PATTERN_COLUMNS; j++)
                row[2 * j] = halve(static_cast<Uint32>(t[j]) * static_cast<Uint32>(pixel_gain));
        } else {
            for (int j = 1; j < PATTERN_COLUMNS; j++)
                row[2 * j] = static_cast<Uint32>(t[j]) * static_cast<Uint32>(pixel_gain);
        }
    }
    if (lock)
        SDL_UnlockSurface(screen);
}

// ---------------------------------------------------------------- the monster's pattern

// Every pixel below white becomes (row XOR column) times elapsed mod 256;
// the artwork is gone after the first call, only the silhouette stays.
void kommando::colorize() {
    SDL_Surface *monster = images[MONSTER];
    const Uint32 key_white = SDL_MapRGB(monster->format, 255, 255, 255);
    const Sint32 pattern_level = elapsed % 256;

    const bool lock = SDL_MUSTLOCK(monster);
    if (lock)
        SDL_LockSurface(monster);
    Uint8 *pixels = static_cast<Uint8 *>(monster->pixels);
    for (int i = 0; i < monster->h; i++) {
        Uint32 *row = reinterpret_cast<Uint32 *>(pixels + i * monster->pitch);
        for (int j = 0; j < monster->w; j++)
            if (row[j] < key_white)
                row[j] = static_cast<Uint32>(i ^ j) * static_cast<Uint32>(pattern_level);
    }
    if (lock)
        SDL_UnlockSurface(monster);
}

// ---------------------------------------------------------------- the explosion

// Four full-screen pictures, each uncovered from the bottom up one row every
// 2 ms; the first two stand 30 px further left and leave the right-most 30
// columns as the chase left them.
struct Stage {
    int image;
    Sint32 further_ms;  // taken from elapsed before the stage's own time is read
    Sint16 x;
};
const Stage stages[4] = {{2, 0, -30}, {3, 1200, -30}, {4, 2400, 0}, {5, 3600, 0}};

// Rows 1 and 0 are the last two rows to show: a stage whose reveal row is at
// most this has shown its whole picture.
const Sint16 STAGE_DONE_ROW = 1;

// The reveal row, narrowed to the rectangle's 16 bits. A stage late by more
// than a minute would wrap; it saturates instead, draws nothing and completes.
static Sint16 reveal_row(Sint32 local_ms) {
    Sint32 y = trunc32(ext(600.0) - ext(local_ms) / ext(2.0));
    return static_cast<Sint16>(y < SHRT_MIN ? SHRT_MIN : y > SHRT_MAX ? SHRT_MAX : y);
}

void kommando::fire() {
    elapsed = wrap_sub(elapsed, IMPACT_MS);
    for (int k = 1; k <= 4; k++) {
        if (phase != k)
            continue;
        const Stage &stage = stages[k - 1];
        elapsed = wrap_sub(elapsed, stage.further_ms);
        src.x = 0;
        src.y = reveal_row(elapsed);
        src.w = SCREEN_W;
        src.h = SCREEN_H;
        dst.x = stage.x;
        dst.y = reveal_row(elapsed);
        Blit(images[stage.image], &src, screen, &dst);
        if (src.y <= STAGE_DONE_ROW)
            phase++;
    }
}

// ---------------------------------------------------------------- the finale

// The pictures drift right on SDL's absolute clock: x = (t / divisor) mod
// period - offset. The centre piece bobs in the middle and slides out left.
struct Drifter {
    int image;
    Uint32 divisor;
    Uint32 period;
    Sint32 offset;
    Sint16 y;
};
const Drifter drifters[6] = {
    {8, 2, 1100, 200, 400}, {8, 2, 2000, 800, 20}, {7, 6, 1200, 300, 500},
    {7, 4, 1020, 200, 300}, {CENTRE_PIECE, 0, 0, 0, 0}, {7, 6, 1100, 200, 100},
};

const Sint16 TEXT_Y = 2;
const Uint16 FULL_HEIGHT = 666;   // taller than the text: the blit cuts it to the picture
const Sint32 UNCOVER_MS_PER_COLUMN = 6;
const Sint32 EXIT_AFTER_MS = 20000;

// The message is uncovered in three passes: its top half from `top_from`,
// its full height from `full_from`, one column every 6 ms, and gone again
// between passes.
struct Pass {
    Sint32 last_ms;
    Sint32 top_from;
    Sint32 full_from;
};
const Pass passes[3] = {{8999, 3400, 6200}, {13499, 9000, 11500}, {INT_MAX, 14000, 17000}};

void kommando::heaven() {
    const Sint32 E = elapsed;
    SDL_FillRect(screen, nullptr, 0);

    for (const Drifter &d : drifters) {
        if (d.image == CENTRE_PIECE) {
            const SDL_Surface *piece = images[CENTRE_PIECE];
            dst.x = static_cast<Sint16>(SCREEN_W / 2 - piece->w / 2 - exit_shift);
            dst.y = static_cast<Sint16>(trunc32(
                ext(20.0) * ext(std::sin(static_cast<double>(ext(Ticks()) / ext(200.0)))) +
                ext(SCREEN_H / 2 - piece->h / 2)));
        } else {
            dst.x = static_cast<Sint16>(static_cast<Sint32>(Ticks() / d.divisor % d.period) - d.offset);
            dst.y = d.y;
        }
        Blit(images[d.image], nullptr, screen, &dst);
    }

    // Both texts stand at 300 - (the title's height) / 2.
    const int text_x = 300 - images[TITLE]->h / 2;
    dst.y = TEXT_Y;
    dst.x = static_cast<Sint16>(text_x);
    Blit(images[TITLE], nullptr, screen, &dst);

    dst.y = TEXT_Y;
    dst.x = static_cast<Sint16>(text_x);
    src.x = 0;
    src.y = 0;
    const Pass *pass = &passes[2];
    if (E <= passes[0].last_ms)
        pass = &passes[0];
    else if (E <= passes[1].last_ms)
        pass = &passes[1];
    if (E > pass->top_from) {
        src.w = static_cast<Uint16>((E - pass->top_from) / UNCOVER_MS_PER_COLUMN);
        src.h = static_cast<Uint16>(images[MESSAGE]->h / 2);
        Blit(images[MESSAGE], &src, screen, &dst);
    }
    if (E > pass->full_from) {
        src.w = static_cast<Uint16>((E - pass->full_from) / UNCOVER_MS_PER_COLUMN);
        src.h = FULL_HEIGHT;
        Blit(images[MESSAGE], &src, screen, &dst);
    }

    if (E > EXIT_AFTER_MS)
        exit_shift = (E - EXIT_AFTER_MS) / 2;
}

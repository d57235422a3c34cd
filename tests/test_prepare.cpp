// The pictures readied for fast blits draw exactly what the pictures as
// loaded draw: two demo objects, one of each, play the whole timeline side
// by side on the controlled clock, each into a screen of its own, and every
// frame's pixels and rectangles must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include <SDL_image.h>

#include "picture_files.h"
#include "demo_test.h"

namespace {

enum Kind { RGB, PALETTE, GREY, RGBA };
const char *const KIND_NAMES[] = {"RGB", "palette", "grey", "RGBA"};

// Saves `picture` (as SDL_image loaded it) again as a PNG of another kind:
// a 3-3-2 palette, grey, or RGBA with some pixels see-through and some half.
void SaveAs(SDL_Surface *picture, Kind kind, const std::filesystem::path &path) {
    auto rgb = [picture](int x, int y, Uint8 *out) {
        Uint32 pixel = 0;
        const Uint8 *at = static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch +
                          x * picture->format->BytesPerPixel;
        std::memcpy(&pixel, at, picture->format->BytesPerPixel);
        SDL_GetRGB(pixel, picture->format, &out[0], &out[1], &out[2]);
    };
    std::vector<png_color> palette;
    for (int i = 0; i < 256; i++)
        palette.push_back({static_cast<png_byte>((i >> 5) * 255 / 7), static_cast<png_byte>(((i >> 2) & 7) * 255 / 7),
                           static_cast<png_byte>((i & 3) * 85)});
    switch (kind) {
    case RGB:
        WritePng(path, picture->w, picture->h, PNG_COLOR_TYPE_RGB, 3, rgb);
        break;
    case PALETTE:
        WritePng(path, picture->w, picture->h, PNG_COLOR_TYPE_PALETTE, 1, [&](int x, int y, png_byte *p) {
            Uint8 c[3];
            rgb(x, y, c);
            p[0] = static_cast<png_byte>((c[0] >> 5) << 5 | (c[1] >> 5) << 2 | c[2] >> 6);
        }, palette);
        break;
    case GREY:
        WritePng(path, picture->w, picture->h, PNG_COLOR_TYPE_GRAY, 1, [&](int x, int y, png_byte *p) {
            Uint8 c[3];
            rgb(x, y, c);
            p[0] = static_cast<png_byte>((c[0] * 77 + c[1] * 150 + c[2] * 29) >> 8);
        });
        break;
    case RGBA:
        WritePng(path, picture->w, picture->h, PNG_COLOR_TYPE_RGB_ALPHA, 4, [&](int x, int y, png_byte *p) {
            rgb(x, y, p);
            p[3] = (x + y) % 7 == 0 ? 0 : (x * y) % 5 == 0 ? 128 : 255;
        });
        break;
    }
}

// A demo object in storage of its own, loaded with or without the preparation.
struct SecondDemo {
    alignas(kommando) unsigned char storage[sizeof(kommando)];
    kommando *demo;
    explicit SecondDemo(bool prepare) {
        prepare_pictures = prepare;
        demo = new (storage) kommando;
        prepare_pictures = true;
    }
    ~SecondDemo() {
        for (SDL_Surface *&image : demo->images)
            SDL_FreeSurface(image);
        demo->~kommando();
    }
};

// Plays the data folder here through both objects in lockstep, 33 ms a
// frame, to the end of the timeline. Returns the number of frames.
int PlayBothAndCompare() {
    World world;
    world.forward_mixer = false;
    world.now = 1000;
    DemoFixture fixture;  // readied pictures, drawing on the display
    kommando &readied = *fixture.demo;
    SecondDemo plain(false);  // pictures as loaded, drawing on a screen of its own
    EXPECT_TRUE(readied.loaded());
    EXPECT_TRUE(plain.demo->loaded());
    if (!readied.loaded() || !plain.demo->loaded())
        return 0;
    SDL_Surface *display = screen;
    SDL_Surface *other = SolidPicture(display->w, display->h, 0);
    SDL_FillRect(display, nullptr, 0);

    readied.audio();
    plain.demo->audio();
    int frames = 0;
    running = true;
    while (running) {
        screen = display;
        readied.run();
        screen = other;
        plain.demo->run();
        screen = display;
        frames++;

        SCOPED_TRACE("frame " + std::to_string(frames));
        int rows_differing = 0;
        for (int y = 0; y < display->h; y++)
            rows_differing += std::memcmp(static_cast<Uint8 *>(display->pixels) + y * display->pitch,
                                          static_cast<Uint8 *>(other->pixels) + y * other->pitch,
                                          display->w * 4) != 0;
        EXPECT_EQ(rows_differing, 0);
        ExpectRect(readied.dst, plain.demo->dst, "dst");
        ExpectRect(readied.src, plain.demo->src, "src");
        EXPECT_EQ(readied.phase, plain.demo->phase);
        EXPECT_EQ(readied.elapsed, plain.demo->elapsed);
        EXPECT_EQ(readied.exit_shift, plain.demo->exit_shift);
        if (rows_differing)
            break;
        world.now += 33;
    }
    SDL_FreeSurface(other);
    return frames;
}

TEST(Preparation, DemoDataDrawsTheSameWholeTimeline) {
    DataCopy data(NUKECHASE_DATA);
    EXPECT_EQ(PlayBothAndCompare(), 1777);
}

// The fixture pictures saved as every kind: picture i as kind (i + turn) mod 4,
// so every kind appears in the chase, the explosion and the finale.
TEST(Preparation, EveryKindOfPictureDrawsTheSameWholeTimeline) {
    for (int turn : {0, 2}) {
        DataCopy data;
        std::string kinds;
        for (int i = 0; i < 11; i++) {
            SDL_Surface *picture = IMG_Load(kuvat[i]);
            ASSERT_NE(picture, nullptr) << kuvat[i];
            const Kind kind = static_cast<Kind>((i + turn) % 4);
            SaveAs(picture, kind, kuvat[i]);
            SDL_FreeSurface(picture);
            kinds += std::string(KIND_NAMES[kind]) + " ";
        }
        SCOPED_TRACE(kinds);
        EXPECT_EQ(PlayBothAndCompare(), 1777);
    }
}

}  // namespace

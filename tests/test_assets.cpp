// Loading the pictures and sounds: colour keys, the monster's pixel format,
// and files that are missing or cannot be decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "world.h"
#include "picture_files.h"

namespace fs = std::filesystem;

// A 40x40 monster: white all round, a dark 20x20 body in the middle.
static bool InBody(int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; }

// What each picture becomes by the kind of PNG it was saved as: RGB ones
// keyed and readied for fast blits in the screen's format (the monster
// only keyed), palette ones keyed with their own palette entry, and ones
// with alpha not keyed at all.
TEST(Assets, EachKindOfPictureGetsItsKeyAndItsFormat) {
    DataCopy data;
    // Two pictures sharing white as their key, in formats whose white differs.
    WritePng(data.file("nuklear.png"), 60, 30, PNG_COLOR_TYPE_RGB_ALPHA, 4,
             [](int, int, png_byte *p) { p[0] = p[1] = p[2] = p[3] = 255; });
    WritePng(data.file("nukklear2.png"), 80, 40, PNG_COLOR_TYPE_PALETTE, 1,
             [](int x, int, png_byte *p) { p[0] = x < 40 ? 0 : 1; },
             {{255, 255, 128}, {10, 20, 30}});
    const Uint8 keys[11][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
                               {255, 255, 255}, {255, 255, 255}, {255, 255, 128}, {255, 255, 128},
                               {255, 255, 128}, {0, 0, 0},       {0, 255, 255}};
    enum Becomes { Keyed, Readied, NoKey };
    const Becomes becomes[11] = {Keyed,   NoKey,   Readied, Readied, Readied, Readied,
                                 Readied, Keyed,   Readied, Readied, Readied};
    for (bool prepare : {true, false}) {
        SCOPED_TRACE(prepare ? "prepared" : "as loaded");
        prepare_pictures = prepare;
        DemoFixture fixture;
        prepare_pictures = true;
        kommando &demo = *fixture.demo;
        ASSERT_TRUE(demo.loaded());
        for (int i = 0; i < 11; i++) {
            SCOPED_TRACE(kuvat[i]);
            const SDL_Surface *image = demo.images[i];
            SDL_PixelFormat *format = image->format;
            const bool readied = prepare && becomes[i] == Readied;
            EXPECT_EQ(image->flags & SDL_SRCCOLORKEY, becomes[i] == NoKey ? 0u : SDL_SRCCOLORKEY);
            // (Whether run-length acceleration shows in the flags depends on the library.)
            if (becomes[i] != NoKey) {
                EXPECT_EQ(format->colorkey, SDL_MapRGB(format, keys[i][0], keys[i][1], keys[i][2]));
            }
            if (readied) {
                EXPECT_EQ(format->BitsPerPixel, screen->format->BitsPerPixel);
                EXPECT_EQ(format->Rmask, screen->format->Rmask);
                EXPECT_EQ(format->Amask, 0u);
            }
        }
        // The same white, different keys.
        EXPECT_EQ(demo.images[2]->format->colorkey, 0x00FFFFFFu);  // RGB, 24 or 32 bits
        EXPECT_EQ(demo.images[7]->format->colorkey, 0u);           // palette index 0
        EXPECT_EQ(demo.images[2]->format->BitsPerPixel, prepare ? 32 : 24);
    }
}

// However the monster's PNG is stored, it ends up as 32-bit words with the
// colour in the low three bytes and no alpha, white is its key, and its body
// shows in the blit while its white does not.
TEST(Assets, TheMonsterBecomesAnXrgbPictureWithItsWhiteKey) {
    struct Case {
        const char *kind;
        int color_type, bytes;
        std::function<void(int, int, png_byte *)> pixel;
        std::vector<png_color> palette;
    } cases[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 3,
         [](int x, int y, png_byte *p) { p[0] = p[1] = p[2] = InBody(x, y) ? 40 : 255; }, {}},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 4,
         [](int x, int y, png_byte *p) {
             p[0] = p[1] = p[2] = InBody(x, y) ? 40 : 255;
             p[3] = 255;
         }, {}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 1,
         [](int x, int y, png_byte *p) { p[0] = InBody(x, y) ? 1 : 0; }, {{255, 255, 255}, {40, 40, 40}}},
        {"grey", PNG_COLOR_TYPE_GRAY, 1,
         [](int x, int y, png_byte *p) { p[0] = InBody(x, y) ? 40 : 255; }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        DataCopy data;
        WritePng(data.file("monsteri.png"), 40, 40, c.color_type, c.bytes, c.pixel, c.palette);
        DemoFixture fixture;
        kommando &demo = *fixture.demo;
        ASSERT_TRUE(demo.loaded());
        SDL_Surface *monster = demo.images[0];
        EXPECT_EQ(monster->format->BitsPerPixel, 32);
        EXPECT_EQ(monster->format->Amask, 0u);
        EXPECT_EQ(monster->format->Rmask, 0x00FF0000u);
        EXPECT_EQ(monster->format->colorkey, 0x00FFFFFFu);
        EXPECT_EQ(PixelAt(monster, 0, 0), 0x00FFFFFFu);
        EXPECT_EQ(PixelAt(monster, 15, 15), 0x00282828u);

        // A pattern frame, then the blit: the body shows, the white does not.
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 200));
        demo.elapsed = 300;  // pattern level 44
        demo.colorize();
        SDL_Rect at = {100, 100, 0, 0};
        SDL_UpperBlit(monster, nullptr, screen, &at);
        EXPECT_EQ(PixelAt(screen, 100 + 0, 100 + 0), SDL_MapRGB(screen->format, 0, 0, 200));
        EXPECT_EQ(PixelAt(screen, 100 + 13, 100 + 15), (13u ^ 15u) * 44u);
    }
}

TEST(Assets, AFailedPlayCallSetsNoVolume) {
    World world;
    world.plays_fail = true;
    world.escape_from_poll = 1;
    EXPECT_EQ(world.run_program(), 0);
    ASSERT_EQ(world.mixer.size(), 2u);  // the two starts of the music, nothing else
    for (const MixCall &call : world.mixer)
        EXPECT_EQ(call.kind, MixCall::Play);
}

// A file that cannot be had stops the program before its first frame, with
// one line that names it.
TEST(Assets, AFileThatCannotBeLoadedStopsTheStartWithOneLine) {
    struct Case {
        const char *file;
        const char *contents;  // nullptr: the file is missing
    } cases[] = {
        {"monsteri.png", nullptr},
        {"teksti2.png", "not a picture"},
        {"rajahdys3.png", ""},
        {"DEMOBIISI.ogg", nullptr},
        {"rokket.ogg", "OggS but not really"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        DataCopy data;
        if (c.contents)
            std::ofstream(data.file(c.file), std::ios::binary) << c.contents;
        else
            fs::remove(data.file(c.file));
        World world;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = world.run_program();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(world.flips, 0);
        EXPECT_TRUE(world.mixer.empty());
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find(std::string("data/") + c.file), std::string::npos) << err;
    }
}

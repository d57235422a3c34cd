// Loading the pictures and sounds: colour keys, the monster's pixel format,
// and files that are missing or cannot be decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "world.h"

namespace fs = std::filesystem;

// A copy of the fixture data in a folder of its own, which the demo runs from
// while the object lives.
class DataCopy {
public:
    DataCopy() {
        std::random_device random;
        do
            folder = fs::temp_directory_path() / ("nukechase-data-" + std::to_string(random()));
        while (!fs::create_directory(folder));
        fs::copy(fs::current_path() / "data", folder / "data");
        previous = fs::current_path();
        fs::current_path(folder);
    }
    ~DataCopy() {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path file(const std::string &name) const { return folder / "data" / name; }

private:
    fs::path folder, previous;
};

// Writes a w x h PNG of the given libpng colour type, every pixel from `pixel`
// (bytes per pixel as the type needs), and a palette for palette pictures.
static void WritePng(const fs::path &path, int w, int h, int color_type, int bytes,
                     const std::function<void(int x, int y, png_byte *out)> &pixel,
                     const std::vector<png_color> &palette = {}) {
    FILE *file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::vector<png_byte> row(w * bytes);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            pixel(x, y, &row[x * bytes]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A 40x40 monster: white all round, a dark 20x20 body in the middle.
static bool InBody(int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; }

TEST(Assets, EveryColourKeyIsMappedInItsOwnPicturesFormat) {
    DataCopy data;
    // Two pictures sharing white as their key, in formats whose white differs.
    WritePng(data.file("nuklear.png"), 60, 30, PNG_COLOR_TYPE_RGB_ALPHA, 4,
             [](int, int, png_byte *p) { p[0] = p[1] = p[2] = p[3] = 255; });
    WritePng(data.file("nukklear2.png"), 80, 40, PNG_COLOR_TYPE_PALETTE, 1,
             [](int x, int, png_byte *p) { p[0] = x < 40 ? 0 : 1; },
             {{255, 255, 128}, {10, 20, 30}});
    DemoFixture fixture;
    kommando &demo = *fixture.demo;
    ASSERT_TRUE(demo.loaded());
    const Uint8 keys[11][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
                               {255, 255, 255}, {255, 255, 255}, {255, 255, 128}, {255, 255, 128},
                               {255, 255, 128}, {0, 0, 0},       {0, 255, 255}};
    for (int i = 0; i < 11; i++) {
        SCOPED_TRACE(kuvat[i]);
        SDL_PixelFormat *format = demo.images[i]->format;
        EXPECT_TRUE(demo.images[i]->flags & SDL_SRCCOLORKEY);
        EXPECT_FALSE(demo.images[i]->flags & SDL_RLEACCEL);
        EXPECT_EQ(format->colorkey, SDL_MapRGB(format, keys[i][0], keys[i][1], keys[i][2]));
    }
    // The same white, three different keys.
    EXPECT_EQ(demo.images[1]->format->colorkey, 0xFFFFFFFFu);  // RGBA: the alpha bits too
    EXPECT_EQ(demo.images[2]->format->colorkey, 0x00FFFFFFu);  // RGB
    EXPECT_EQ(demo.images[7]->format->colorkey, 0u);           // palette index 0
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

// The demo's own pictures and sounds in data/: they load, they fit the
// places the demo draws them at, their see-through colour surrounds the
// shapes without holing them, and played together they stay clear of
// clipping.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "world.h"

namespace fs = std::filesystem;

namespace {

const std::string DATA = NUKECHASE_DATA;

struct Picture {
    const char *file;
    Uint8 key[3];
    int min_w, max_w, min_h, max_h;
};

// Sizes: the monster is a sprite of 100 to 160 px; the nuke fits the
// chase's 80 px clear strip; the explosion covers the screen; the finale's
// centre piece is a big one and its drifting pieces small ones.
const Picture PICTURES[] = {
    {"monsteri.png", {255, 255, 255}, 100, 160, 100, 160},
    {"nuklear.png", {255, 255, 255}, 20, 80, 8, 40},
    {"rajahdys1.png", {255, 255, 255}, 800, 4000, 600, 4000},
    {"rajahdys2.png", {255, 255, 255}, 800, 4000, 600, 4000},
    {"rajahdys3.png", {255, 255, 255}, 800, 4000, 600, 4000},
    {"rajahdys4.png", {255, 255, 255}, 800, 4000, 600, 4000},
    {"nukklear1.png", {255, 255, 128}, 300, 400, 100, 300},
    {"nukklear2.png", {255, 255, 128}, 40, 130, 20, 130},
    {"nukklear3.png", {255, 255, 128}, 40, 130, 20, 130},
    {"teksti1.png", {0, 0, 0}, 200, 600, 20, 200},
    {"teksti2.png", {0, 255, 255}, 200, 600, 20, 400},
};

std::string path_of(const std::string &file) { return DATA + "/" + file; }

// The RGB of a 24-bit surface's pixel.
void rgb_at(const SDL_Surface *s, int x, int y, Uint8 out[3]) {
    const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * 3;
    Uint32 value = p[0] | p[1] << 8 | p[2] << 16;
    SDL_GetRGB(value, s->format, &out[0], &out[1], &out[2]);
}

bool is_key(const SDL_Surface *s, int x, int y, const Uint8 key[3]) {
    Uint8 c[3];
    rgb_at(s, x, y, c);
    return c[0] == key[0] && c[1] == key[1] && c[2] == key[2];
}

// The chunk types of a PNG file, in order.
std::vector<std::string> png_chunks(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> types;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin()))
        return types;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                          bytes[at + 3];
        types.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
        at += 12 + size_t(length);
    }
    return types;
}

// Nothing but the picture in a PNG file (its header, data and end): no time
// stamp or text to differ between builds.
bool nothing_but_the_picture(const std::string &path) {
    std::vector<std::string> chunks = png_chunks(path);
    if (chunks.size() < 3 || chunks.front() != "IHDR" || chunks.back() != "IEND")
        return false;
    return std::all_of(chunks.begin() + 1, chunks.end() - 1, [](const std::string &c) { return c == "IDAT"; });
}

class Loaded {
public:
    explicit Loaded(const std::string &file) : surface(IMG_Load(path_of(file).c_str())) {}
    ~Loaded() { SDL_FreeSurface(surface); }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    SDL_Surface *surface;
};

TEST(Data, EveryPictureIsAPlainRgbPngOfASizeThatFitsItsPlace) {
    for (const Picture &p : PICTURES) {
        SCOPED_TRACE(p.file);
        Loaded picture(p.file);
        ASSERT_NE(picture.surface, nullptr) << IMG_GetError();
        EXPECT_EQ(picture.surface->format->BitsPerPixel, 24);
        EXPECT_EQ(picture.surface->format->Amask, 0u);
        EXPECT_GE(picture.surface->w, p.min_w);
        EXPECT_LE(picture.surface->w, p.max_w);
        EXPECT_GE(picture.surface->h, p.min_h);
        EXPECT_LE(picture.surface->h, p.max_h);
        EXPECT_TRUE(nothing_but_the_picture(path_of(p.file)));
    }
}

// Each picture's shapes stand on its key colour, which reaches its edge;
// and no single key-coloured pixel sits inside a shape, where anti-aliasing
// would have punched a see-through pinhole.
TEST(Data, TheKeyColourSurroundsTheShapesWithoutPinholes) {
    for (const Picture &p : PICTURES) {
        SCOPED_TRACE(p.file);
        Loaded picture(p.file);
        ASSERT_NE(picture.surface, nullptr) << IMG_GetError();
        SDL_Surface *s = picture.surface;
        int border_keys = 0, drawn = 0;
        for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++) {
                bool key = is_key(s, x, y, p.key);
                if ((x == 0 || y == 0 || x == s->w - 1 || y == s->h - 1) && key)
                    border_keys++;
                if (!key) {
                    drawn++;
                    continue;
                }
                bool enclosed = x > 0 && y > 0 && x < s->w - 1 && y < s->h - 1;
                for (int dy = -1; dy <= 1 && enclosed; dy++)
                    for (int dx = -1; dx <= 1 && enclosed; dx++)
                        if ((dx || dy) && is_key(s, x + dx, y + dy, p.key))
                            enclosed = false;
                EXPECT_FALSE(enclosed) << "a see-through pinhole at " << x << "," << y;
            }
        EXPECT_GT(border_keys, 0);
        EXPECT_GT(drawn, s->w * s->h / 20);
    }
}

TEST(Data, TheTextsAreCentredOnTheScreenAndTheCentrePieceBobsBelowThem) {
    Loaded title("teksti1.png"), message("teksti2.png"), centre("nukklear1.png");
    ASSERT_NE(title.surface, nullptr);
    ASSERT_NE(message.surface, nullptr);
    ASSERT_NE(centre.surface, nullptr);
    // Both texts are placed at x = 300 - h9 / 2 by the title's height.
    int h9 = title.surface->h;
    int x = 300 - h9 / 2;
    EXPECT_EQ(title.surface->w, 200 + h9);
    EXPECT_EQ(message.surface->w, 200 + h9);
    EXPECT_EQ(x + title.surface->w / 2, 400);
    // The message's top half covers the title exactly as it is wiped in.
    EXPECT_EQ(message.surface->h / 2, h9);
    // The centre piece's highest bob (20 px up) stays below the message.
    int top = 300 - centre.surface->h / 2 - 20;
    EXPECT_GE(top, 2 + message.surface->h);
}

class DataSounds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    }
    void TearDown() override {
        Mix_CloseAudio();
        SDL_Quit();
    }

    struct Measured {
        double seconds = 0;
        double peak = 0;  // of full scale
    };

    static Measured measure(Mix_Chunk *chunk) {
        Measured m;
        const Sint16 *samples = reinterpret_cast<const Sint16 *>(chunk->abuf);
        size_t count = chunk->alen / 2;
        m.seconds = chunk->alen / (44100.0 * 4);
        int peak = 0;
        for (size_t i = 0; i < count; i++)
            peak = std::max(peak, std::abs(int(samples[i])));
        m.peak = peak / 32768.0;
        return m;
    }
};

// The music runs at volume 25, started twice; over it the impact sound and
// later the finale sound play at full volume. Even with their peaks added
// up, neither moment reaches full scale.
TEST_F(DataSounds, LoadLastLongEnoughAndLeaveHeadroomTogether) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_TRUE(Mix_QuerySpec(&rate, &format, &channels));
    ASSERT_EQ(rate, 44100);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(format, AUDIO_S16SYS);

    struct Sound {
        const char *file;
        double min_seconds, max_seconds, max_peak;
    } sounds[] = {
        {"DEMOBIISI.ogg", 58.5, 65, 0.99},
        {"explosion.ogg", 2, 4, 0.5},
        {"rokket.ogg", 3, 5, 0.5},
    };
    Measured measured[3];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(sounds[i].file);
        Mix_Chunk *chunk = Mix_LoadWAV(path_of(sounds[i].file).c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        measured[i] = measure(chunk);
        Mix_FreeChunk(chunk);
        EXPECT_GE(measured[i].seconds, sounds[i].min_seconds);
        EXPECT_LE(measured[i].seconds, sounds[i].max_seconds);
        EXPECT_LE(measured[i].peak, sounds[i].max_peak);
        EXPECT_GE(measured[i].peak, 0.2) << "too quiet";
    }
    double music = 2 * measured[0].peak * 25 / 128;
    EXPECT_LT(music + measured[1].peak, 1.0);
    EXPECT_LT(music + measured[2].peak, 1.0);
}

// The demo itself takes the real data: every picture and sound loads, and
// the monster comes out as 32-bit words for its pattern.
TEST(Data, TheDemoLoadsIt) {
    fs::path previous = fs::current_path();
    fs::current_path(fs::path(DATA).parent_path());
    {
        DemoFixture fixture;
        EXPECT_TRUE(fixture.demo->loaded());
        EXPECT_EQ(fixture.demo->images[0]->format->BitsPerPixel, 32);
        for (Mix_Chunk *chunk : fixture.demo->chunks)
            EXPECT_NE(chunk, nullptr);
    }
    fs::current_path(previous);
}

// The icon of the installed programs, one file for each size of the icon
// theme: square RGBA pictures with nothing but the picture in them,
// see-through round the tile's rounded corners and opaque in its middle.
TEST(Data, EveryIconIsASquareRgbaPictureOfItsSizeWithSeeThroughCorners) {
    const fs::path icons = fs::path(DATA).parent_path() / "packaging" / "icons";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string path = (icons / ("nukechase-" + std::to_string(size) + ".png")).string();
        SCOPED_TRACE(path);
        std::unique_ptr<SDL_Surface, void (*)(SDL_Surface *)> icon(IMG_Load(path.c_str()), SDL_FreeSurface);
        ASSERT_NE(icon, nullptr) << IMG_GetError();
        EXPECT_EQ(icon->w, size);
        EXPECT_EQ(icon->h, size);
        ASSERT_EQ(icon->format->BitsPerPixel, 32);
        ASSERT_NE(icon->format->Amask, 0u);
        auto alpha = [&](int x, int y) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(PixelAt(icon.get(), x, y), icon->format, &r, &g, &b, &a);
            return a;
        };
        const int last = size - 1, middle = size / 2;
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(last, 0), 0);
        EXPECT_EQ(alpha(0, last), 0);
        EXPECT_EQ(alpha(last, last), 0);
        EXPECT_EQ(alpha(middle, middle), 255);
        EXPECT_TRUE(nothing_but_the_picture(path));
    }
}

}  // namespace

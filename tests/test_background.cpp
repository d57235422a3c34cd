// The chase's background pattern and the monster's pattern, read back from
// the pixels of a real 800x600 screen and a real image 0.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "halve.h"
#include "pattern.h"
#include "demo_test.h"

namespace {

const Uint32 UNTOUCHED = 0xDEADBEEF;  // no pattern value of these calls equals it

class Background : public DemoTest {
protected:

    // Call number n (frame_count becomes n) at chase time e, on a screen
    // painted UNTOUCHED beforehand.
    void Call(int n, Sint32 e) {
        SDL_FillRect(screen, nullptr, UNTOUCHED);
        demo.frame_count = n - 1;
        demo.elapsed = e;
        demo.background();
        ASSERT_EQ(demo.frame_count, n);
    }
    bool Written(int x, int y) { return PixelAt(screen, x, y) != UNTOUCHED; }
};

// Values worked out independently with 64-bit-significand arithmetic and the
// single-precision factors. The e = 33 case tells extended precision from
// double: double arithmetic gives t 6129 there, not 6128.
TEST_F(Background, PixelValues) {
    struct Case {
        Sint32 e;
        int call, row, pixel;
        Uint32 value;
    } cases[] = {
        {1234, 1, 1, 2, 4260526153u},      // t -33, outer row: all 32 bits of the wrapped product
        {1234, 1, 1, 798, 1990021172u},    // t -26900
        {1234, 1, 151, 400, 8089655u},     // t -26814, middle band: halved
        {1234, 1, 449, 798, 2256743u},     // t -106526
        {1234, 1, 599, 500, 3165719539u},  // t -83387
        {20000, 2, 152, 2, 0u},            // column 0
        {20000, 2, 448, 798, 7558224u},    // t -1866719
        {20000, 22, 0, 798, 3626901536u},  // t -1598171
        {20000, 22, 598, 402, 229986912u}, // t -983233
        {32499, 25, 599, 798, 3353294510u},// t -2681765
        {32499, 25, 301, 600, 2456682u},   // t -1901694
        {7777, 3, 301, 250, 924503u},      // t 70791
        {31000, 4, 450, 700, 1850013114u}, // t -2528169
        {33, 1, 17, 714, 2902246976u},     // t 6128
        {0, 1, 1, 400, 0u},                // at e 0 every factor is 0
        {0, 2, 200, 400, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.e << " call " << c.call << " row " << c.row
                                        << " pixel " << c.pixel);
        Call(c.call, c.e);
        EXPECT_EQ(PixelAt(screen, c.pixel, c.row), c.value);
    }
}

// A call writes the even pixels 2..798 of the rows of its parity: the middle
// band always, the outer rows on a schedule set by the call count alone.
TEST_F(Background, RowsAndPixelsACallWrites) {
    struct Case {
        int call;
        bool outer;
    } cases[] = {{1, true},   {2, false},  {3, false},  {4, true},   {20, false}, {21, true},
                 {22, true},  {23, true},  {24, true},  {25, true},  {26, false}, {28, true},
                 {46, true},  {49, true},  {50, false}, {51, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        Call(c.call, 4321);
        const int p = c.call % 2;
        for (int r = 0; r < 600; r++) {
            const bool band = r >= 151 && r <= 449;
            const bool row_written = r % 2 == p && (band || c.outer);
            for (int x = 0; x < 800; x++) {
                const bool expected = row_written && x >= 2 && x % 2 == 0;
                if (Written(x, r) != expected) {
                    ADD_FAILURE() << "row " << r << " pixel " << x << " written " << !expected;
                    return;
                }
            }
        }
    }
}

// Over any 75 calls the outer rows are drawn in 33.
TEST_F(Background, OuterRowsIn33CallsOf75) {
    int outer = 0;
    for (int n = 101; n < 176; n++) {
        Call(n, 4321);
        outer += Written(2, n % 2);
    }
    EXPECT_EQ(outer, 33);
}

// Halving through the format must give what SDL_GetRGB, a shift and
// SDL_MapRGB give, for every 32-bit layout the screen may come in and for
// formats that lose bits.
TEST(Halving, MatchesSdlColourConversions) {
    struct Format {
        const char *name;
        int bits;
        Uint32 r, g, b, a;
    } formats[] = {
        {"XRGB8888", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
        {"ARGB8888", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        {"XBGR8888", 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
        {"RGBX8888", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},
        {"RGBA8888", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {"RGB565", 16, 0xF800, 0x07E0, 0x001F, 0},
        {"RGB555", 16, 0x7C00, 0x03E0, 0x001F, 0},
    };
    std::mt19937 random(7);
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, f.bits, f.r, f.g, f.b, f.a);
        ASSERT_NE(surface, nullptr);
        const SDL_PixelFormat *format = surface->format;
        const ChannelHalver halve(format);
        for (int i = 0; i < 200000; i++) {
            Uint32 v = i < 512 ? Uint32(i) * 0x01010101u ^ (i & 1 ? 0xFFFFFFFFu : 0) : random();
            Uint8 r, g, b;
            SDL_GetRGB(v, const_cast<SDL_PixelFormat *>(format), &r, &g, &b);
            Uint32 expected = SDL_MapRGB(const_cast<SDL_PixelFormat *>(format), r >> 1, g >> 1, b >> 1);
            if (halve(v) != expected) {
                ADD_FAILURE() << std::hex << v << " halves to " << halve(v) << ", SDL gives " << expected;
                break;
            }
        }
        SDL_FreeSurface(surface);
    }
}

class MonsterPattern : public Background {
protected:
    // Image 0 as a 16x16 picture of one 32-bit word, in XRGB or ARGB.
    void Monster(Uint32 word, Uint32 alpha_mask = 0) {
        SDL_Surface *picture =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, alpha_mask);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                static_cast<Uint32 *>(picture->pixels)[y * picture->pitch / 4 + x] = word;
        ReplaceImage(demo, 0, picture);
    }
    Uint32 At(int x, int y) { return PixelAt(demo.images[0], x, y); }
};

TEST_F(MonsterPattern, BelowWhiteBecomesRowXorColumnTimesLevel) {
    struct Case {
        Sint32 e;
        Uint32 word, alpha_mask;
        Uint32 at_3_5;   // row 3, column 5 afterwards
    } cases[] = {
        {300, 0x00203040, 0, (3 ^ 5) * 44},         // level 300 mod 256 = 44
        {512, 0x00203040, 0, 0},                      // a level of 0 blacks it out
        {300, 0x00FFFFFE, 0, (3 ^ 5) * 44},          // one step below white
        {300, 0x00FFFFFF, 0, 0x00FFFFFF},            // white itself: see-through, kept
        {300, 0x80203040, 0, 0x80203040},            // above XRGB white, unsigned: kept
        {300, 0x80203040, 0xFF000000, (3 ^ 5) * 44}, // below ARGB white: rewritten, alpha 0
        {300, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " e " << std::dec << c.e);
        Monster(c.word, c.alpha_mask);
        demo.elapsed = c.e;
        demo.colorize();
        EXPECT_EQ(At(5, 3), c.at_3_5);
        const bool rewritten = c.at_3_5 != c.word;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(At(i, i), rewritten ? 0u : c.word) << "diagonal " << i;
    }
}

// The pattern follows elapsed in every call: the silhouette's pixels all
// stay below white and are rewritten again.
TEST_F(MonsterPattern, RewrittenEveryCall) {
    Monster(0x00203040);
    for (Sint32 e : {1, 2, 255, 256, 1000}) {
        demo.elapsed = e;
        demo.colorize();
        EXPECT_EQ(At(15, 0), Uint32(15 * (e % 256)));
    }
}

}  // namespace

namespace {

// The integer path gives the extended-precision values bit for bit: over the
// chase, past it (a stalled clock), and at the far ends of the 32-bit range.
TEST(PatternRow, IntegerPathEqualsExtendedPrecision) {
    std::vector<Sint32> times;
    for (Sint32 e = 0; e <= 32600; e += 97)
        times.push_back(e);
    for (Sint32 e : {1, 2, 33, 99, 100, 5000, 65535, 100000, 1000000, 50000000, 2147483647, -1, -33,
                     -100000, -2147483647 - 1})
        times.push_back(e);

    Sint32 fast[PATTERN_COLUMNS], exact[PATTERN_COLUMNS];
    long compared = 0;
    for (Sint32 e : times) {
        const float column_scale = static_cast<float>(
            ext(std::sin(static_cast<double>(ext(e) / ext(100.0)))) *
            ext(std::cos(static_cast<double>(ext(e) / ext(200.0)))));
        const float row_shift = static_cast<float>(
            (ext(std::cos(static_cast<double>(ext(e) / ext(500.0)))) + ext(2.0)) * (ext(e) / ext(10.0)));
        for (int r = e % 3 < 0 ? 0 : e % 3; r < 600; r += 3) {
            const int p = r % 2;
            pattern_row(r, p, column_scale, row_shift, fast);
            pattern_row_extended(r, p, column_scale, row_shift, exact);
            for (int j = 1; j < PATTERN_COLUMNS; j++, compared++)
                if (fast[j] != exact[j]) {
                    ADD_FAILURE() << "e " << e << " row " << r << " j " << j << ": " << fast[j]
                                  << " against " << exact[j];
                    return;
                }
        }
    }
    EXPECT_GT(compared, 20000000);
}

// Factors picked to stress the edges: the largest factor, tiny and huge
// row shifts, a product that lands on whole numbers, and ones too long for
// 63 bits, which must take the extended path.
TEST(PatternRow, EdgeFactors) {
    const float factors[] = {1.0f, -1.0f, 0.0f, -0.0f, 1e-30f, -0.99999994f, 0.5f, 0.75f, 1.1920929e-7f};
    const float shifts[] = {0.0f, 1e-30f, -1e-30f, 0.1f, 9750.123f, -9750.123f, 3.0e8f, -3.0e8f,
                            6.4e8f, 1e12f, 16777216.0f, 0.5f};
    Sint32 fast[PATTERN_COLUMNS], exact[PATTERN_COLUMNS];
    for (float cs : factors)
        for (float rs : shifts)
            for (int r : {0, 1, 150, 599}) {
                pattern_row(r, r % 2, cs, rs, fast);
                pattern_row_extended(r, r % 2, cs, rs, exact);
                for (int j = 1; j < PATTERN_COLUMNS; j++)
                    ASSERT_EQ(fast[j], exact[j]) << cs << " " << rs << " row " << r << " j " << j;
            }
}

}  // namespace

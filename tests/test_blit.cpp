// The demo's blit and fill: the rectangle they leave behind is SDL 1.2's
// classic write-back, and it is exactly where the library drew.
#include <gtest/gtest.h>

#include "demo_test.h"

namespace {

const Uint32 GROUND = 0x00102030;
const Uint32 PAINT = 0x0000FF00;

class BlitContract : public DemoTest {
protected:

    // Every pixel of the screen is painted exactly when it lies in `r`.
    void ExpectPaintedExactly(const SDL_Rect &r) {
        int wrong = 0;
        for (int y = 0; y < screen->h; y++)
            for (int x = 0; x < screen->w; x++) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                wrong += inside != (PixelAt(screen, x, y) == PAINT);
            }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(BlitContract, BlitWritesBackWhereItDrew) {
    const bool whole = false, window = true;
    struct Case {
        const char *what;
        int pw, ph;        // the picture
        bool windowed;     // blitted through `from`, else whole
        SDL_Rect from;
        Sint16 x, y;       // the corner asked for
        SDL_Rect drawn;    // the rectangle written back
    } cases[] = {
        {"inside", 60, 30, whole, {}, 100, 100, {100, 100, 60, 30}},
        {"partly off the left", 60, 30, whole, {}, -20, 100, {0, 100, 40, 30}},
        {"just off the left", 60, 30, whole, {}, -60, 100, {0, 100, 0, 0}},
        {"wholly off the left", 60, 30, whole, {}, -99, 240, {0, 240, 0, 0}},
        {"partly off the top", 60, 30, whole, {}, 100, -10, {100, 0, 60, 20}},
        {"wholly off the top", 60, 30, whole, {}, 100, -40, {100, 0, 0, 0}},
        {"partly off the right", 60, 30, whole, {}, 780, 100, {780, 100, 20, 30}},
        {"just off the right", 60, 30, whole, {}, 800, 100, {800, 100, 0, 0}},
        {"wholly off the right", 60, 30, whole, {}, 1800, 360, {1800, 360, 0, 0}},
        {"partly off the bottom", 60, 30, whole, {}, 100, 590, {100, 590, 60, 10}},
        {"wholly off the bottom", 60, 30, whole, {}, 100, 700, {100, 700, 0, 0}},
        {"off the left and the bottom", 60, 30, whole, {}, -99, 700, {0, 700, 0, 0}},
        {"off the right and the top", 60, 30, whole, {}, 900, -50, {900, 0, 0, 0}},
        {"larger than the screen", 1000, 700, whole, {}, -100, -50, {0, 0, 800, 600}},
        {"larger, from the corner", 1000, 700, whole, {}, 0, 0, {0, 0, 800, 600}},
        // Source windows, as the explosion and the message use them.
        {"window uncovering the bottom", 800, 600, window, {0, 578, 800, 600}, -30, 578, {0, 578, 770, 22}},
        {"window above the picture", 800, 600, window, {0, -5, 800, 600}, -30, -5, {0, 0, 770, 595}},
        {"window far above", 800, 600, window, {0, -3150, 800, 600}, 0, -3150, {0, 0, 0, 0}},
        {"window below the picture", 800, 600, window, {0, 600, 800, 600}, 0, 600, {0, 600, 0, 0}},
        {"window wider and taller", 500, 40, window, {0, 0, 933, 666}, 250, 2, {250, 2, 500, 40}},
        {"window of width 0", 500, 40, window, {0, 0, 0, 20}, 250, 2, {250, 2, 0, 0}},
        {"window left of the picture", 60, 30, window, {-10, 0, 50, 30}, 100, 100, {110, 100, 40, 30}},
        {"window off the left edge", 500, 40, window, {0, 0, 100, 20}, -20, 2, {0, 2, 80, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface *picture = SolidPicture(c.pw, c.ph, PAINT);
        ASSERT_NE(picture, nullptr);
        SDL_FillRect(screen, nullptr, GROUND);
        SDL_Rect from = c.from;
        SDL_Rect at = {c.x, c.y, 7, 7};
        EXPECT_EQ(Blit(picture, c.windowed ? &from : nullptr, screen, &at), 0);
        SDL_FreeSurface(picture);
        ExpectRect(at, c.drawn);
        ExpectRect(from, c.from);  // the window is never changed
        ExpectPaintedExactly(c.drawn);
    }
}

TEST_F(BlitContract, FillLeavesItsPartOfTheScreen) {
    struct Case {
        const char *what;
        SDL_Rect area, filled;
    } cases[] = {
        {"inside", {100, 100, 80, 30}, {100, 100, 80, 30}},
        {"partly off the left", {-30, 100, 80, 30}, {0, 100, 50, 30}},
        {"wholly off the left", {-99, 240, 80, 26}, {0, 240, 0, 26}},
        {"wholly off the top", {100, -40, 80, 30}, {100, 0, 80, 0}},
        {"partly off the bottom", {100, 590, 80, 30}, {100, 590, 80, 10}},
        {"wholly off the right", {1800, 360, 80, 30}, {1800, 360, 0, 30}},
        {"larger than the screen", {-10, -10, 1000, 1000}, {0, 0, 800, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_FillRect(screen, nullptr, GROUND);
        SDL_Rect area = c.area;
        EXPECT_EQ(Fill(screen, &area, PAINT), 0);
        ExpectRect(area, c.filled);
        SDL_Rect painted = c.filled;
        if (!painted.w || !painted.h)
            painted.w = painted.h = 0;
        ExpectPaintedExactly(painted);
    }
}

// A picture with per-pixel alpha is drawn as SDL 1.2 draws it on every
// library: alpha 0 leaves the screen alone, every other pixel is blended
// with (s - d) * a + 255 over 256, rounded down, an opaque one too.
TEST_F(BlitContract, AlphaPicturesBlendTheSdl12Way) {
    struct Case {
        Uint8 r, g, b, a;
        Uint32 under, result;
    } cases[] = {
        {240, 240, 240, 255, 0x00FAC828, 0x00F1F0F0},  // opaque, darker in red: one step lighter
        {10, 20, 30, 255, 0x00000000, 0x000A141E},     // opaque over black: itself
        {100, 100, 100, 128, 0x00C8C8C8, 0x00969696},  // half over 200: 150
        {100, 100, 100, 0, 0x00C8C8C8, 0x00C8C8C8},    // alpha 0: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        // Laid out as SDL_image loads an RGBA PNG.
        SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 2, 32, 0x000000FF, 0x0000FF00,
                                                    0x00FF0000, 0xFF000000);
        ASSERT_NE(picture, nullptr);
        SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, c.r, c.g, c.b, c.a));
        SDL_FillRect(screen, nullptr, c.under);
        SDL_Rect from = {1, 0, 10, 1};
        SDL_Rect at = {-2, 5, 0, 0};
        Blit(picture, &from, screen, &at);
        SDL_FreeSurface(picture);
        ExpectRect(at, {0, 5, 1, 1});
        EXPECT_EQ(PixelAt(screen, 0, 5), c.result);
        EXPECT_EQ(PixelAt(screen, 1, 5), c.under);
        EXPECT_EQ(PixelAt(screen, 0, 6), c.under);
    }
}

}  // namespace

// The transition and the finale: drifting pictures on SDL's absolute clock,
// the bobbing centre piece, the texts, and the slide out that ends the demo.
#include <gtest/gtest.h>

#include "demo_test.h"

const Uint32 DRIFT_8 = 0x000000C8, DRIFT_7 = 0x0000C800, CENTRE = 0x00C80000;
const Uint32 TITLE = 0x00505050, MESSAGE_LEFT = 0x00FFFF00, MESSAGE = 0x00FF00FF;

class Finale : public DemoTest {
protected:

    void SetUp() override {
        demo.phase = 6;
        ReplaceImage(demo, 6, SolidPicture(10, 10, CENTRE));
        ReplaceImage(demo, 7, SolidPicture(10, 10, DRIFT_7));
        ReplaceImage(demo, 8, SolidPicture(10, 10, DRIFT_8));
        UseTexts(2);
    }
    // A title 10 px wide and `title_h` tall, and a 1000x40 message whose
    // first 50 columns differ from the rest.
    void UseTexts(int title_h) {
        ReplaceImage(demo, 9, SolidPicture(10, title_h, TITLE));
        SDL_Surface *message = SolidPicture(1000, 40, MESSAGE);
        SDL_Rect left = {0, 0, 50, 40};
        SDL_FillRect(message, &left, MESSAGE_LEFT);
        ReplaceImage(demo, 10, message);
    }
    // Leftmost x in row y with colour c, -1 if none.
    static int FindX(int y, Uint32 c) {
        for (int x = 0; x < 800; x++)
            if (PixelAt(screen, x, y) == c)
                return x;
        return -1;
    }
    static int RunLength(int x, int y, Uint32 a, Uint32 b) {
        int n = 0;
        while (x + n < 800 && (PixelAt(screen, x + n, y) == a || PixelAt(screen, x + n, y) == b))
            n++;
        return n;
    }
    struct Placed {
        int x8_400, x8_20, x7_500, x7_300, centre_y, x7_100;
    };
    Placed Positions() {
        int centre_y = -1;
        for (int y = 0; y < 600 && centre_y < 0; y++)
            if (FindX(y, CENTRE) >= 0)
                centre_y = y;
        return {FindX(405, DRIFT_8), FindX(25, DRIFT_8), FindX(505, DRIFT_7), FindX(305, DRIFT_7),
                centre_y, FindX(105, DRIFT_7)};
    }
};

TEST_F(Finale, TransitionIsOneBlackFrameThatStartsTheFinaleSound) {
    demo.phase = 5;
    demo.start_ticks = 100;
    world.now = 40000;
    SDL_FillRect(screen, nullptr, 0x00FFFFFF);
    demo.run();
    EXPECT_EQ(demo.phase, 6);
    EXPECT_EQ(demo.start_ticks, 40000u);
    EXPECT_EQ(demo.elapsed, 39900);  // computed from the old origin
    for (int y : {0, 299, 599})
        for (int x : {0, 400, 799})
            EXPECT_EQ(PixelAt(screen, x, y), 0u);
    ASSERT_EQ(world.mixer.size(), 2u);
    EXPECT_EQ(world.mixer[0].kind, MixCall::Play);
    EXPECT_EQ(world.mixer[0].chunk, 2);
    EXPECT_EQ(world.mixer[0].channel, -1);
    EXPECT_EQ(world.mixer[1].kind, MixCall::Volume);
    EXPECT_EQ(world.mixer[1].channel, world.mixer[0].value);
    EXPECT_EQ(world.mixer[1].value, 128);

    // From the next frame on the finale runs, on the new origin.
    world.now = 40033;
    demo.run();
    EXPECT_EQ(demo.elapsed, 33);
    EXPECT_EQ(world.mixer.size(), 2u);
}

// x = (t / divisor) mod period - offset; the centre piece bobs around 295.
TEST_F(Finale, PicturesStandWhereTheClockPutsThem) {
    struct Case {
        Uint32 t;
        Uint32 step;  // ms the clock moves on between the pictures' readings
        Placed expected;
    } cases[] = {
        {3205894, 0, {47, 147, 15, 573, 312, 615}},
        {3475140, 0, {470, 770, 490, 565, 303, 390}},
        // Each picture reads the clock for itself.
        {3205894, 100, {47, 197, 49, 648, 296, 699}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " step " << c.step);
        world.now = c.t;
        world.step = c.step;
        demo.elapsed = 1000;
        demo.heaven();
        Placed p = Positions();
        EXPECT_EQ(p.x8_400, c.expected.x8_400);
        EXPECT_EQ(p.x8_20, c.expected.x8_20);
        EXPECT_EQ(p.x7_500, c.expected.x7_500);
        EXPECT_EQ(p.x7_300, c.expected.x7_300);
        EXPECT_EQ(p.centre_y, c.expected.centre_y);
        EXPECT_EQ(p.x7_100, c.expected.x7_100);
        EXPECT_EQ(FindX(c.expected.centre_y, CENTRE), 395);
        EXPECT_EQ(world.readings, 6);
        world.readings = 0;
    }
}

// Both texts stand at x = 300 - (the title's height) / 2, y = 2; the message
// is uncovered in three passes, its top half first, then its full height.
TEST_F(Finale, MessageIsUncoveredInThreePasses) {
    UseTexts(598);  // the texts start at x 1: up to 799 columns show
    struct Case {
        Sint32 E;
        int top, full;  // columns of the message showing in its top and bottom half
    } cases[] = {
        {3400, 0, 0},   {3401, 0, 0},   {3405, 0, 0},    {3406, 1, 0},     {6200, 466, 0},
        {6201, 466, 0}, {6207, 467, 1}, {8999, 799, 466}, {9000, 0, 0},     {9001, 0, 0},
        {11506, 417, 1}, {13499, 749, 333}, {13500, 0, 0}, {14000, 0, 0},  {14001, 0, 0},
        {14006, 1, 0},  {17006, 501, 1}, {20000, 799, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.E);
        demo.elapsed = c.E;
        demo.heaven();
        EXPECT_EQ(PixelAt(screen, 1, 2), c.top ? MESSAGE_LEFT : TITLE);
        EXPECT_EQ(RunLength(1, 2, MESSAGE_LEFT, MESSAGE), c.top);
        EXPECT_EQ(RunLength(1, 2 + 30, MESSAGE_LEFT, MESSAGE), c.full);
        EXPECT_EQ(PixelAt(screen, 0, 2), 0u);
        EXPECT_EQ(PixelAt(screen, 1, 1), 0u);
    }
}

// A title taller than 601 rows puts the texts left of the screen: the top
// half's blit clips and writes x 0 back, so the full-height blit starts the
// message's first column at x 0.
TEST_F(Finale, FullHeightBlitReusesTheClippedCorner) {
    UseTexts(700);  // x = 300 - 350 = -50
    demo.elapsed = 7000;  // top half 600 columns, full height 133
    demo.heaven();
    EXPECT_EQ(PixelAt(screen, 0, 2 + 30), MESSAGE_LEFT);
    EXPECT_EQ(PixelAt(screen, 0, 2), MESSAGE_LEFT);
    EXPECT_EQ(PixelAt(screen, 140, 2), MESSAGE);  // the top half, from column 190
    EXPECT_EQ(PixelAt(screen, 140, 2 + 30), 0u);  // the full height ends at 133
}

// The centre piece slides out 1 px every 2 ms after 20 s, one frame late.
TEST_F(Finale, ExitShift) {
    struct Case {
        Sint32 E;
        Sint32 shift;
    } cases[] = {{19000, 0}, {20000, 0}, {20001, 0}, {20002, 1}, {21201, 600}, {21202, 601}};
    for (const Case &c : cases) {
        demo.exit_shift = 0;
        demo.elapsed = c.E;
        demo.heaven();
        EXPECT_EQ(demo.exit_shift, c.shift) << c.E;
    }
    world.now = 3205894;
    demo.exit_shift = 100;
    demo.elapsed = 20500;
    demo.heaven();  // drawn with the previous frame's shift
    EXPECT_EQ(FindX(312, CENTRE), 295);
    EXPECT_EQ(demo.exit_shift, 250);
}

TEST_F(Finale, StopsAfterTheFrameThatPassesSixHundred) {
    struct Case {
        Sint32 shift;
        bool stops;
    } cases[] = {{600, false}, {601, true}};
    for (const Case &c : cases) {
        running = true;
        demo.exit_shift = c.shift;
        demo.run();
        EXPECT_EQ(running, !c.stops) << c.shift;
    }
}

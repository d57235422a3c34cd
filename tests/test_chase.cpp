// The chase: the monster walking to the centre, the nuke's six flights, the
// duck, the strip cleared behind the nuke, and the impact.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo_test.h"

namespace {

const Uint32 MONSTER_RGB = 0x203040;  // below white: the pattern repaints all of it
const Uint32 NUKE_RGB = 0x00FF00;
const int MONSTER_W = 100, MONSTER_H = 120;  // resting top 240, lower edge 360
const int NUKE_W = 60, NUKE_H = 30;

class Chase : public DemoTest {
protected:

    void SetUp() override {
        ReplaceImage(demo, 0, SolidPicture(MONSTER_W, MONSTER_H, MONSTER_RGB));
        ReplaceImage(demo, 1, SolidPicture(NUKE_W, NUKE_H, NUKE_RGB));
        demo.start_ticks = 5000;
        world.forward_mixer = false;
    }
    // superman alone, at chase time e.
    void Step(Sint32 e) {
        demo.elapsed = e;
        demo.superman();
    }
    // A whole frame of the director at chase time e.
    void Frame(Sint32 e) {
        world.now = demo.start_ticks + static_cast<Uint32>(e);
        demo.run();
    }
};

TEST_F(Chase, NukeFollowsItsSixFlights) {
    struct Case {
        Sint32 e;
        Sint32 x, y;
    } cases[] = {
        {0, 800, 240},      {8999, -99, 240},   {9000, 800, 240},    {14601, 0, 240},
        {14607, -1, 240},   {15999, -199, 240}, {16000, 800, 240},   {19999, 0, 240},
        {20000, 800, 240},  {22999, -699, 240}, {23000, 800, 240},   {23010, 788, 240},
        {23020, 777, 240},  {24999, -1398, 240}, {25000, 1800, 360}, {30000, 800, 360},
        {30001, 799, 360},  {32499, 300, 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e);
        Step(c.e);
        EXPECT_EQ(demo.nuke_x, c.x);
        EXPECT_EQ(demo.nuke_y, c.y);
    }
}

// x = 350 * (e / 35000), truncated: e / 100 in whole pixels. But e / 35000
// is rounded to a 64-bit significand first, so where e / 100 is a whole
// number the product lands a hair above or below it, and truncating keeps or
// loses the pixel (4600 gives 45). Another precision (a 113-bit long double,
// as on arm64) lands on the other side at these times.
TEST_F(Chase, MonsterWalksTowardsTheCentre) {
    struct Case {
        Sint32 e, x;
    } cases[] = {{0, 0},     {17500, 175}, {32499, 324}, {2300, 22},  {2900, 29},  {4500, 45},
                 {4600, 45}, {12500, 124}, {20700, 206}, {22900, 228}, {25000, 249}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e);
        Step(c.e);
        EXPECT_EQ(demo.monster_x, c.x);
    }
}

// d is the monster's right edge less the nuke's left edge, both from the
// previous frame: the monster ducks while the nuke sweeps over it.
TEST_F(Chase, MonsterDucksUnderThePassingNuke) {
    const int none = 0;
    struct Case {
        Sint32 d, offset;
    } cases[] = {{-61, none}, {-60, none}, {-59, -47}, {-21, -1}, {-20, 0}, {0, 24}, {100, 126},
                 {357, 0},    {358, -1},   {359, -2},  {360, none}, {1000, none}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.d);
        demo.monster_x = 0;
        demo.nuke_x = MONSTER_W - c.d;
        Step(1000);
        EXPECT_EQ(demo.monster_y, 300 - MONSTER_H / 2 + c.offset);
        EXPECT_EQ(demo.dst.y, demo.nuke_y);  // the nuke's blit came last
    }

    int deepest = 0;
    for (Sint32 d = -59; d <= 359; d++) {
        demo.monster_x = 0;
        demo.nuke_x = MONSTER_W - d;
        Step(1000);
        deepest = std::max(deepest, demo.monster_y - (300 - MONSTER_H / 2));
    }
    EXPECT_EQ(deepest, 149);
}

// The first frame of a flight still sees the last x of the one before.
TEST_F(Chase, FirstFrameOfAFlightDodgesThePreviousNuke) {
    Step(8999);  // monster_x 89, nuke_x -99
    Step(9000);   // d = 189 + 99 = 288: sin(308 / 120) * 150 = 81.57
    EXPECT_EQ(demo.monster_y, 240 + 81);
    EXPECT_EQ(demo.nuke_x, 800);
}

// SDL writes the clipped rectangle back into dst; the next frame's clear
// strip starts there, and the impact draws both sprites there.
TEST_F(Chase, BlitWritesTheClippedNukeBackIntoDst) {
    struct Case {
        Sint32 e;
        Sint16 x, y;
        Uint16 w, h;
    } cases[] = {
        {1000, 700, 240, NUKE_W, NUKE_H},  // wholly on screen
        {8300, 0, 240, 30, NUKE_H},        // x -30: half off the left edge
        {8999, 0, 240, 0, 0},              // x -99: wholly off the left edge
        {25000, 1800, 360, 0, 0},          // x 1800: wholly off the right edge, x kept
        {30001, 799, 360, 1, NUKE_H},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e);
        Step(c.e);
        EXPECT_EQ(demo.dst.x, c.x);
        EXPECT_EQ(demo.dst.y, c.y);
        EXPECT_EQ(demo.dst.w, c.w);
        EXPECT_EQ(demo.dst.h, c.h);
    }
}

TEST_F(Chase, ClearStripBlacksOutWhereTheNukeWasDrawn) {
    const Uint32 PAINT = 0x00123456;
    struct Case {
        Sint32 last_e;       // the frame that drew the nuke
        Sint16 x, y;         // where its clipped corner lies
        Uint16 cleared_w;    // width of the strip as the fill clipped it
    } cases[] = {{1000, 700, 240, 80}, {8300, 0, 240, 80}, {25000, 1800, 360, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last_e);
        Frame(c.last_e);
        SDL_FillRect(screen, nullptr, PAINT);
        Frame(c.last_e + 33);
        EXPECT_EQ(demo.src.x, c.x);
        EXPECT_EQ(demo.src.y, c.y);
        EXPECT_EQ(demo.src.w, c.cleared_w);
        EXPECT_EQ(demo.src.h, NUKE_H);
        // Odd pixels are never touched by the background pattern.
        if (c.cleared_w) {
            EXPECT_EQ(PixelAt(screen, c.x + 79, c.y + 29), 0u);
            EXPECT_EQ(PixelAt(screen, c.x + 1, c.y - 1), PAINT);
            EXPECT_EQ(PixelAt(screen, c.x + 1, c.y + 31), PAINT);
            if (c.x + 81 < 800) {
                EXPECT_EQ(PixelAt(screen, c.x + 81, c.y + 29), PAINT);
            }
        }
    }
}

TEST_F(Chase, ImpactAfterTheLastChaseFrame) {
    Step(32480);  // the nuke at 304, 360
    ASSERT_EQ(demo.dst.x, 304);
    ASSERT_EQ(demo.dst.y, 360);

    // 32500 is not yet past the impact: the picture, but no sound, no phase.
    Step(32500);
    EXPECT_EQ(demo.phase, 0);
    EXPECT_TRUE(world.mixer.empty());
    Step(32501);
    EXPECT_EQ(demo.phase, 1);
    ASSERT_EQ(world.mixer.size(), 1u);
    EXPECT_EQ(world.mixer[0].kind, MixCall::Play);
    EXPECT_EQ(world.mixer[0].channel, 2);
    EXPECT_EQ(world.mixer[0].pointer, demo.chunks[1]);

    // Both sprites at the nuke's corner, the nuke on top; nothing moved.
    EXPECT_EQ(PixelAt(screen, 304, 360), NUKE_RGB);
    EXPECT_EQ(PixelAt(screen, 304 + NUKE_W, 360 + NUKE_H), PixelAt(demo.images[0], NUKE_W, NUKE_H));
    EXPECT_EQ(demo.nuke_x, 304);
    EXPECT_EQ(demo.monster_x, 324);
}

TEST_F(Chase, ImpactFrameAtExactly32500IsFollowedByAFullChaseFrame) {
    Frame(32480);
    Frame(32500);
    EXPECT_EQ(demo.phase, 0);
    EXPECT_EQ(demo.frame_count, 2);
    Frame(32533);
    EXPECT_EQ(demo.phase, 1);
    EXPECT_EQ(demo.frame_count, 3);  // background ran in the triggering frame too
    ASSERT_EQ(world.mixer.size(), 1u);
    EXPECT_EQ(world.mixer[0].channel, 2);
}

TEST_F(Chase, OneClockReadingPerFrame) {
    world.step = 7;  // every reading moves the clock on
    for (Sint32 e : {0, 16000, 32499, 32501}) {
        SCOPED_TRACE(e);
        int before = world.readings;
        Frame(e);
        EXPECT_EQ(world.readings, before + 1);
        EXPECT_EQ(demo.elapsed, e);
    }
}

// Frame by frame at steady 33 ms: what the viewer sees at the sprites'
// corners, and the impact at the first frame past 32500.
TEST_F(Chase, SteadyFramesShowBothSpritesUntilTheImpact) {
    Sint32 e = 0;
    for (; demo.phase == 0; e += 33) {
        Frame(e);
        SCOPED_TRACE(e);
        if (demo.phase)
            break;
        // The monster's corner pixel (row 0, column 0) is on its diagonal:
        // the pattern makes it 0. Its pixel (3, 5) carries 6 times the level.
        const bool nuke_over_monster =
            demo.nuke_x < demo.monster_x + MONSTER_W && demo.nuke_x + NUKE_W > demo.monster_x &&
            demo.nuke_y < demo.monster_y + MONSTER_H && demo.nuke_y + NUKE_H > demo.monster_y;
        if (!nuke_over_monster) {
            ASSERT_EQ(PixelAt(screen, demo.monster_x, demo.monster_y), 0u);
            ASSERT_EQ(PixelAt(screen, demo.monster_x + 5, demo.monster_y + 3), Uint32(6 * (e % 256)));
        }
        if (demo.nuke_x >= 0 && demo.nuke_x < 800) {
            ASSERT_EQ(PixelAt(screen, demo.nuke_x, demo.nuke_y), NUKE_RGB);
        }
    }
    EXPECT_EQ(e, 32505);
    EXPECT_EQ(demo.phase, 1);
    // The last chase frame, 32472, drew the nuke at 305: the impact is there.
    EXPECT_EQ(demo.dst.x, 305);
    EXPECT_EQ(PixelAt(screen, 305, 360), NUKE_RGB);
}

}  // namespace

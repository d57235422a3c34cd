// The explosion: four full-screen pictures uncovered from the bottom up, on
// a schedule fixed in the timeline's time.
#include <gtest/gtest.h>

#include "demo_test.h"

class Explosion : public DemoTest {
protected:

    void SetUp() override {
        demo.start_ticks = 1000;
        demo.phase = 1;
    }
    // One frame of the director at timeline time T.
    void Frame(Sint32 T) {
        world.now = demo.start_ticks + static_cast<Uint32>(T);
        demo.run();
    }
};

// Frames about 33 ms apart through the whole explosion.
TEST_F(Explosion, WorkedScheduleThroughAllFourStages) {
    struct Row {
        Sint32 T;
        int phase_before, phase_after;
        Sint32 elapsed_after;
        Sint16 last_row;  // the reveal row of the last stage that ran
    } rows[] = {
        {32543, 1, 1, 43, 578},    {33710, 1, 2, 10, 595},     {33743, 2, 2, 43, 578},
        {34910, 2, 3, -1190, 1195}, {34943, 3, 3, 43, 578},     {36110, 3, 4, -2390, 1795},
        {36143, 4, 4, 43, 578},    {37310, 4, 5, 1210, -5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.T);
        demo.phase = row.phase_before;
        Frame(row.T);
        EXPECT_EQ(demo.phase, row.phase_after);
        EXPECT_EQ(demo.elapsed, row.elapsed_after);
        EXPECT_EQ(demo.src.y, row.last_row);
    }
}

// Y = 600 - L / 2 truncated toward zero; a stage is done once Y <= 1.
TEST_F(Explosion, RevealRowAndCompletion) {
    struct Case {
        Sint32 local_ms;
        Sint16 row;
        bool done;
    } cases[] = {{0, 600, false},   {1196, 2, false}, {1197, 1, true}, {1198, 1, true},
                 {1201, 0, true},   {1202, -1, true}, {1203, -1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local_ms);
        demo.phase = 4;  // the last stage starts at 36100
        Frame(36100 + c.local_ms);
        EXPECT_EQ(demo.src.y, c.row);
        EXPECT_EQ(demo.phase, c.done ? 5 : 4);
    }
}

// A frame seven seconds late finishes three stages in one call and carries
// their subtractions into the fourth.
TEST_F(Explosion, StalledFrameRunsSeveralStages) {
    Frame(40000);
    EXPECT_EQ(demo.phase, 4);
    EXPECT_EQ(demo.elapsed, 300);
    EXPECT_EQ(demo.src.y, 450);
    Frame(40033);
    EXPECT_EQ(demo.phase, 5);
    EXPECT_EQ(demo.src.y, -1366);
}

// A stall of minutes still completes every stage rather than wrapping the
// reveal row around its 16 bits.
TEST_F(Explosion, AFrameMinutesLateStillCompletes) {
    Frame(32500 + 200000);
    EXPECT_EQ(demo.phase, 5);
}

// Stage 1 draws its picture 30 px further left, from the reveal row down, and
// leaves the right-most 30 columns and the rows above alone.
TEST_F(Explosion, StagePixels) {
    const Uint32 before = 0x00123456, picture = 0x00FF8000;
    ReplaceImage(demo, 2, SolidPicture(800, 600, picture));
    ReplaceImage(demo, 3, SolidPicture(800, 600, 0x0000FF00));
    SDL_FillRect(screen, nullptr, before);
    Frame(32500 + 600);  // Y = 300
    EXPECT_EQ(PixelAt(screen, 0, 300), picture);
    EXPECT_EQ(PixelAt(screen, 769, 599), picture);
    EXPECT_EQ(PixelAt(screen, 770, 450), before);
    EXPECT_EQ(PixelAt(screen, 799, 599), before);
    EXPECT_EQ(PixelAt(screen, 400, 299), before);

    // Stage 1 ends in the same call that shows the last five rows of stage 2.
    Frame(33710);
    EXPECT_EQ(PixelAt(screen, 400, 594), picture);
    EXPECT_EQ(PixelAt(screen, 400, 595), 0x0000FF00u);
    EXPECT_EQ(PixelAt(screen, 769, 599), 0x0000FF00u);
    EXPECT_EQ(PixelAt(screen, 770, 599), before);
}

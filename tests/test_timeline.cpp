// The whole program on the controlled clock, from start to end.
#include <gtest/gtest.h>

#include "world.h"

TEST(Timeline, SteadyFramesPlayToTheEndAndExitByThemselves) {
    World bench;
    bench.now = 1000;
    int last_phase = 0;
    std::vector<int> phases;
    bench.on_flip = [&] {
        if (phases.empty() || phases.back() != Kommando->phase)
            phases.push_back(Kommando->phase);
        last_phase = Kommando->phase;
    };
    testing::internal::CaptureStdout();
    int status = bench.run_program();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(last_phase, 6);
    // 58.5 s of timeline at 33 ms a frame.
    EXPECT_GT(bench.flips, 1750);
    EXPECT_LT(bench.flips, 1790);
    ASSERT_GE(bench.mixer.size(), 6u);
    EXPECT_EQ(bench.mixer[0].chunk, 0);
    EXPECT_EQ(bench.mixer[1].value, 25);
    EXPECT_EQ(bench.mixer[2].chunk, 0);
    EXPECT_EQ(bench.mixer[4].chunk, 1);
    EXPECT_EQ(bench.mixer[4].channel, 2);
    EXPECT_EQ(bench.mixer[5].chunk, 2);
    EXPECT_EQ(bench.mixer[6].value, 128);
}

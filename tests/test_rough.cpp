// A rough run on the controlled clock: the tick counter 40 s below its wrap,
// uneven frame times, and stalls of seconds where the timeline changes phase.
// Drawing outside the screen's pixels would show in the sanitizer build,
// which runs this too.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "world.h"

namespace {

TEST(RoughRun, StallsAndUnevenFramesStillPlayToTheEnd) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        World world;
        world.forward_mixer = false;
        world.now = 0xFFFFFFFFu - 40000u + 1u;

        std::vector<int> phases;
        int last_phase = -1;
        int frames_past_exit = 0;
        world.on_flip = [&] {
            const kommando &demo = *Kommando;
            if (demo.phase != last_phase) {
                phases.push_back(demo.phase);
                last_phase = demo.phase;
                world.now += 2000 + random() % 4000;  // a stall as the phase changes
            } else {
                world.now += random() % 150;  // a frame that ran late, or none
            }
            if (demo.exit_shift > 600)
                frames_past_exit++;
        };
        testing::internal::CaptureStdout();
        const int status = world.run_program();
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(status, 0);
        ASSERT_FALSE(phases.empty());
        EXPECT_EQ(phases.front(), 0);
        EXPECT_EQ(phases.back(), 6);
        for (size_t i = 1; i < phases.size(); i++)
            EXPECT_GT(phases[i], phases[i - 1]);
        EXPECT_NE(std::find(phases.begin(), phases.end(), 5), phases.end());
        EXPECT_EQ(frames_past_exit, 2);  // the frame that passed 600, and one more
        // The impact and the finale sound both played, in that order.
        std::vector<int> chunks;
        for (const MixCall &call : world.mixer)
            if (call.kind == MixCall::Play)
                chunks.push_back(call.chunk);
        EXPECT_EQ(chunks, (std::vector<int>{0, 0, 1, 2}));
    }
}

}  // namespace

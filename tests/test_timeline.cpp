// The whole program on the controlled clock, from start to end.
#include <gtest/gtest.h>

#include <map>

#include "fixture_mixer.h"
#include "world.h"

// Steady 33 ms frames: flip n shows the timeline at 33 (n - 1) ms. The chase
// ends at the first frame past 32500 (32505), the explosion's stages end at
// the first frames at or past 33697, 34897, 36097 and 37297, the transition
// follows at 37356 and restarts the clock, and the finale's exit passes 600
// at 21219 ms into it; one more frame follows.
TEST(Timeline, SteadyFramesPlayToTheEndAndExitByThemselves) {
    for (Uint32 start : {1000u, 0xFFFFFFFFu - 40000u + 1u}) {
        SCOPED_TRACE(start);
        World world;
        world.forward_mixer = false;  // the channels on the controlled clock
        world.now = start;
        std::map<int, int> first_flip_of_phase;
        int frames_past_600 = 0;
        world.on_flip = [&] {
            first_flip_of_phase.emplace(Kommando->phase, world.flips);
            if (Kommando->exit_shift > 600)
                frames_past_600++;
        };
        testing::internal::CaptureStdout();
        int status = world.run_program();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(first_flip_of_phase,
                  (std::map<int, int>{{0, 1}, {1, 986}, {2, 1023}, {3, 1059}, {4, 1095}, {5, 1132}, {6, 1133}}));
        EXPECT_EQ(world.flips, 1777);
        EXPECT_EQ(frames_past_600, 2);

        // The mixer, in order (tests/fixture_mixer.h): a play as asked, its
        // chunk, and the channel it got; a volume on its channel.
        ASSERT_EQ(world.mixer.size(), std::size(FIXTURE_MIXER));
        for (size_t i = 0; i < std::size(FIXTURE_MIXER); i++) {
            SCOPED_TRACE(i);
            const FixtureMix &want = FIXTURE_MIXER[i];
            const MixCall &got = world.mixer[i];
            EXPECT_EQ(got.kind, want.play ? MixCall::Play : MixCall::Volume);
            EXPECT_EQ(got.channel, want.play ? want.asked : want.channel);
            EXPECT_EQ(got.chunk, want.chunk);
            EXPECT_EQ(got.value, want.play ? want.channel : want.volume);
            EXPECT_EQ(got.at, start + want.ms);
        }
    }
}

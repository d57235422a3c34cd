// The whole program on the controlled clock, from start to end.
#include <gtest/gtest.h>

#include <map>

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

        // The mixer, in order: the music at start-up and on the first frame,
        // the impact on channel 2, the finale sound at full volume.
        struct Expected {
            MixCall::Kind kind;
            int channel, chunk, value;
            Uint32 at;
        } expected[] = {
            {MixCall::Play, -1, 0, 0, start},
            {MixCall::Volume, 0, -1, 25, start},
            {MixCall::Play, -1, 0, 1, start},
            {MixCall::Volume, 1, -1, 25, start},
            {MixCall::Play, 2, 1, 2, start + 32505},
            // The test music lasts 5 s and the impact 1 s: at the finale
            // every channel is free again, and the lowest one is taken.
            {MixCall::Play, -1, 2, 0, start + 37356},
            {MixCall::Volume, 0, -1, 128, start + 37356},
        };
        ASSERT_EQ(world.mixer.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(world.mixer[i].kind, expected[i].kind);
            EXPECT_EQ(world.mixer[i].channel, expected[i].channel);
            EXPECT_EQ(world.mixer[i].chunk, expected[i].chunk);
            EXPECT_EQ(world.mixer[i].value, expected[i].value);
            EXPECT_EQ(world.mixer[i].at, expected[i].at);
        }
    }
}

// The application shell: the frame limiter, the frame-rate report, input and
// the main loop's order, on the controlled clock.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "world.h"

// Sets an SDL variable, "NAME=value", for the rest of the run: through
// SDL_putenv, as Windows has no setenv, from a string that stays put, as
// POSIX putenv keeps the pointer.
static void PutEnv(const std::string &assignment) {
    static std::set<std::string> kept;
    SDL_putenv(const_cast<char *>(kept.insert(assignment).first->c_str()));
}

// The limiter sleeps what is left of 33 1/3 ms, truncated, measured from the
// end of its previous call.
TEST(Limiter, WaitsOutTheRestOfTheFrame) {
    struct Case {
        Uint32 start;
        Uint32 work_ms;
        int expected_delay;  // -1: no sleep at all
    } cases[] = {
        {5000, 0, 33}, {5000, 1, 32}, {5000, 33, 0}, {5000, 34, -1}, {5000, 100, -1},
        {0xFFFFFFF0u, 20, 13},  // the tick counter wraps past 2^32 during the frame
        {0xFFFFFFF0u, 40, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", work " << c.work_ms);
        World world;
        world.now = c.start;
        FPS_Limiter limiter;
        world.now += c.work_ms;
        limiter.Limit();
        if (c.expected_delay < 0) {
            EXPECT_TRUE(world.delays.empty());
        } else {
            ASSERT_EQ(world.delays.size(), 1u);
            EXPECT_EQ(world.delays[0], static_cast<Uint32>(c.expected_delay));
        }
        // The next frame is measured from after the sleep, never from where
        // the budget would have ended.
        EXPECT_EQ(static_cast<Uint32>(limiter.last_ticks), world.now);
    }
}

TEST(Limiter, ReadsTheClockBeforeAndAfterTheSleep) {
    World world;
    world.now = 1000;
    world.step = 1;  // every reading sees a later millisecond
    FPS_Limiter limiter;  // reads 1000
    EXPECT_EQ(limiter.last_ticks, 1000);
    limiter.Limit();  // reads 1001: elapsed 1, sleeps 32, then reads 1034
    ASSERT_EQ(world.delays.size(), 1u);
    EXPECT_EQ(world.delays[0], 32u);
    EXPECT_EQ(limiter.last_ticks, 1034);
    EXPECT_EQ(world.readings, 3);
}

static std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output ends without a newline";
    return lines;
}

// With every pass lasting exactly 33 ms the first report comes at the end of
// pass 31 and counts 30 passes; every later one counts 31.
TEST(Report, CountsPassesAndWholeSecondsSinceStartUp) {
    World world;
    world.now = 2500;  // the loading already took 2.5 s of SDL's clock
    world.on_flip = [&] {
        if (world.flips == 31 * 3 + 1)
            running = false;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(world.run_program(), 0);
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    // Reports after passes 31, 62 and 93, at ticks 2500 + 33 * passes.
    EXPECT_EQ(lines, (std::vector<std::string>{"30", "3", "31", "4", "31", "5"}));
}

TEST(Report, ExactlyOneSecondWritesNothing) {
    struct Case {
        Uint32 after_ms;
        bool writes;
    } cases[] = {{1000, false}, {1001, true}, {999, false}};
    for (const Case &c : cases) {
        World world;
        world.now = 0xFFFFFE00u;  // also across the wrap of the tick counter
        Uint32 fps_timer = world.now;
        Sint32 frames = 7;
        world.now += c.after_ms;
        testing::internal::CaptureStdout();
        Report(fps_timer, frames);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!out.empty(), c.writes) << c.after_ms;
        EXPECT_EQ(frames, c.writes ? 0 : 7);
    }
}

TEST(Report, TakesThreeReadingsOfItsOwn) {
    World world;
    world.now = 10000;
    world.step = 400;
    Uint32 fps_timer = 8000;
    Sint32 frames = 12;
    testing::internal::CaptureStdout();
    Report(fps_timer, frames);  // checks at 10000, writes the seconds of 10400, restarts at 10800
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "12\n10\n");
    EXPECT_EQ(fps_timer, 10800u);
    EXPECT_EQ(frames, 0);
}

TEST(Report, ARunShorterThanASecondWritesNothing) {
    World world;
    world.on_flip = [&] {
        if (world.flips == 20)
            running = false;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(world.run_program(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Escape held at the very first poll: one whole frame, then shutdown.
TEST(MainLoop, EscapeAtTheFirstPollRunsExactlyOneFrame) {
    World world;
    world.now = 700;
    world.escape_from_poll = 1;
    int frames_drawn = 0;
    world.on_flip = [&] { frames_drawn = Kommando->frame_count; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(world.run_program(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(world.polls, 1);
    EXPECT_EQ(world.flips, 1);
    EXPECT_EQ(frames_drawn, 1);             // the chase frame was drawn
    EXPECT_EQ(world.delays, std::vector<Uint32>{33});  // and paced
    // The music started at start-up and again on the first frame, both at 25.
    ASSERT_EQ(world.mixer.size(), 4u);
    for (int i : {0, 2}) {
        EXPECT_EQ(world.mixer[i].kind, MixCall::Play);
        EXPECT_EQ(world.mixer[i].chunk, 0);
        EXPECT_EQ(world.mixer[i].channel, -1);
        EXPECT_EQ(world.mixer[i + 1].kind, MixCall::Volume);
        EXPECT_EQ(world.mixer[i + 1].channel, world.mixer[i].value);
        EXPECT_EQ(world.mixer[i + 1].value, 25);
    }
    EXPECT_NE(world.mixer[0].value, world.mixer[2].value);  // two playbacks at once
}

// One event leaves the queue a pass: a quit behind k others ends the loop k
// passes later than a quit alone.
TEST(MainLoop, QuitBehindOtherEventsEndsThatManyPassesLater) {
    for (int k : {0, 1, 5}) {
        World world;
        world.queue_quit(k);
        EXPECT_EQ(world.run_program(), 0);
        EXPECT_EQ(world.flips, k + 1) << k;
    }
}

TEST(MainLoop, EscapeHeldLaterEndsAfterThatPass) {
    World world;
    world.escape_from_poll = 40;
    testing::internal::CaptureStdout();
    EXPECT_EQ(world.run_program(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(world.flips, 40);
}

// The first frame restarts the timeline: its elapsed counts from the second
// start of the music, read after the input poll.
TEST(MainLoop, TimelineStartsAtTheFirstFrame) {
    World world;
    world.now = 3000;
    world.step = 1;
    world.escape_from_poll = 1;
    Uint32 start = 0;
    Sint32 elapsed = -1;
    world.on_flip = [&] {
        start = Kommando->start_ticks;
        elapsed = Kommando->elapsed;
    };
    EXPECT_EQ(world.run_program(), 0);
    // Readings: audio 3000, limiter 3001, report timer 3002, audio again
    // 3003, run's frame time 3004.
    EXPECT_EQ(start, 3003u);
    EXPECT_EQ(elapsed, 1);
}

TEST(Failures, NoDisplayStopsWithOneLine) {
    World world;
    PutEnv("SDL_VIDEODRIVER=nonexistent");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = world.run_program();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> err = Lines(testing::internal::GetCapturedStderr());
    PutEnv("SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("display"), std::string::npos) << err[0];
    EXPECT_EQ(world.flips, 0);
}

TEST(Failures, NoAudioDevicePlaysSilently) {
    World world;
    PutEnv("SDL_AUDIODRIVER=nonexistent");
    world.on_flip = [&] {
        if (world.flips == 1) {
            for (Mix_Chunk *chunk : Kommando->chunks)
                EXPECT_EQ(chunk, nullptr);
        }
        if (Kommando->phase == 2)
            running = false;  // well past the impact
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = world.run_program();
    testing::internal::GetCapturedStdout();
    std::vector<std::string> err = Lines(testing::internal::GetCapturedStderr());
    PutEnv("SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("audio"), std::string::npos) << err[0];
    EXPECT_TRUE(world.mixer.empty());
    EXPECT_GT(world.flips, 900);
}

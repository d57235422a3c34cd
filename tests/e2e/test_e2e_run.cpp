// The real programs on a real X server (Xvfb) with SDL's disk audio driver
// writing what the mixer plays to a file: what a viewer would see and hear.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include <SDL.h>

#include "process.h"
#include "viewer.h"
#include "x11.h"

namespace {

// The demo's own data when it is there, else the small test fixtures.
std::string DataRoot() {
    const std::string root = NUKECHASE_SOURCE_DIR;
    return access((root + "/data/monsteri.png").c_str(), R_OK) == 0 ? root
                                                                     : std::string(NUKECHASE_FIXTURES);
}

class RealRun : public testing::Test {
protected:
    XServer x;
    std::string root = DataRoot();

    void SetUp() override {
        SDL_Init(0);
        ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started";
    }
    void TearDown() override { SDL_Quit(); }

    // With `heard`, the sound goes to a pipe a HeardSound listens to, which
    // sets the pace; without, to the dummy driver.
    std::map<std::string, std::string> Env(const std::string &heard = "") {
        std::map<std::string, std::string> env = {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", "x11"}};
        if (heard.empty()) {
            env["SDL_AUDIODRIVER"] = "dummy";
        } else {
            env["SDL_AUDIODRIVER"] = "disk";
            env["SDL_DISKAUDIOFILE"] = heard;
            env["SDL_DISKAUDIODELAY"] = "0";
        }
        return env;
    }

    // Limits generous enough for a machine busy with other work: each wait
    // ends as soon as what it waits for is seen.
    unsigned long AwaitWindow(Process &p, int w, int h, bool at_least = false) {
        return ::AwaitWindow(p, x.display, w, h, 30, at_least);
    }
    double AwaitFirstFrame(Process &p) {
        return ::AwaitFirstFrame(p, [&] { return p.OutSoFar(); }, 30);
    }
};

// The limiter sleeps out the rest of 1000/30 ms in whole milliseconds and
// measures the next frame from after the sleep. Run the same way with no work
// beside the demo, this stand-in shows what the machine allows meanwhile:
// on a shared 2-core machine a busy neighbour makes single seconds of 24 to
// 27 frames, for any program paced this way.
class StandInPacer {
public:
    StandInPacer() : thread_([this] { Run(); }) {}
    ~StandInPacer() { Stop(); }
    const std::vector<Report> &Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return reports_;
    }

private:
    void Run() {
        const double budget_ms = 1000.0 / 30;
        const Uint32 report_interval_ms = 1000;
        Uint32 last = SDL_GetTicks(), timer = last;
        long frames = 0;
        while (!stop_) {
            const Uint32 elapsed = SDL_GetTicks() - last;
            if (budget_ms > elapsed)
                SDL_Delay(static_cast<Uint32>(budget_ms - elapsed));
            last = SDL_GetTicks();
            if (last - timer > report_interval_ms) {
                reports_.push_back({frames, long(last / 1000)});
                frames = 0;
                timer = last;
            }
            frames++;
        }
    }
    std::atomic<bool> stop_{false};
    std::vector<Report> reports_;
    std::thread thread_;
};

// The typical second of a run and its frames a second over all: the frames
// of every report after the first were drawn between the first report and
// the last. The seconds are whole ones, so over a run of about a minute the
// rate is known to within 2%.
struct Pacing {
    long typical = 0;
    double rate = 0;
};

Pacing PacingOf(const std::vector<Report> &reports) {
    Pacing pacing;
    if (reports.size() < 2 || reports.back().seconds <= reports.front().seconds)
        return pacing;
    std::vector<long> frames;
    long drawn = 0;
    for (size_t i = 0; i < reports.size(); i++) {
        frames.push_back(reports[i].frames);
        drawn += i ? reports[i].frames : 0;
    }
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    pacing.typical = frames[frames.size() / 2];
    pacing.rate = double(drawn) / double(reports.back().seconds - reports.front().seconds);
    return pacing;
}

// 30 frames a second: a typical second of 29 to 31 frames and the whole run
// within 5% of 30 a second. A busy machine never makes it faster; it may
// make it slower, but no slower than the stand-in beside it.
const long TYPICAL_FRAMES = long(judging::typical_frames), TYPICAL_FRAMES_SLACK = long(judging::typical_frames_slack);
const double FRAME_RATE = judging::frame_rate, FRAME_RATE_TOLERANCE = judging::frame_rate_tolerance;

void ExpectPacedAtThirty(const std::vector<Report> &reports, const std::vector<Report> &stand_in) {
    ASSERT_GE(reports.size(), 10u) << "too short a run to judge its pacing";
    const Pacing got = PacingOf(reports), allowed = PacingOf(stand_in);
    SCOPED_TRACE("demo: typical " + std::to_string(got.typical) + ", " + std::to_string(got.rate) +
                 "/s; stand-in: typical " + std::to_string(allowed.typical) + ", " +
                 std::to_string(allowed.rate) + "/s");
    EXPECT_LE(got.typical, TYPICAL_FRAMES + TYPICAL_FRAMES_SLACK);
    EXPECT_GE(got.typical, std::min(TYPICAL_FRAMES, allowed.typical) - TYPICAL_FRAMES_SLACK);
    EXPECT_LE(got.rate, FRAME_RATE * (1 + FRAME_RATE_TOLERANCE));
    EXPECT_GE(got.rate, std::min(FRAME_RATE, allowed.rate) * (1 - FRAME_RATE_TOLERANCE));
}

// How far the machine's wall clock has been set since this was made, in
// seconds: the gap between the wall clock and the monotonic one, which only
// a step of the wall clock moves (a time server slews it by at most 0.05%).
class WallClockSteps {
public:
    WallClockSteps() : gap_(Gap()) {}
    double Seconds() const { return Gap() - gap_; }

private:
    static double Gap() {
        timespec wall, steady;
        clock_gettime(CLOCK_REALTIME, &wall);
        clock_gettime(CLOCK_MONOTONIC, &steady);
        return double(wall.tv_sec - steady.tv_sec) + (wall.tv_nsec - steady.tv_nsec) / 1e9;
    }
    double gap_;
};
const double WALL_CLOCK_STEP_S = 0.2;

// Asked to end, the demo ends after the frame that saw it: within seconds
// even on a busy machine.
const double ENDS_WITHIN_S = 10;

// One whole windowed run: how it ended, the stand-in's reports beside it,
// the best shot of each moment looked for and the sound it wrote.
struct Moment {
    double from, to;
    std::function<double(const Shot &)> score;
    Shot shot = {};
    double best = -1, best_at = -1;
};
struct WholeRun {
    Finished finished;
    double first_frame = -1;  // seconds after the start
    std::vector<Report> stand_in;
    Moment chase, explosion, finale;
    std::string sound;
};

TEST_F(RealRun, WindowedPlaysToTheEndWithPictureAndSound) {
    Picture stage3(root + "/data/rajahdys3.png"), title(root + "/data/teksti1.png");
    ASSERT_GT(stage3.w, 0);
    ASSERT_GT(title.w, 0);

    // The chase, the third explosion stage uncovered down to its bottom
    // rows, and the finale's first seconds with the title alone, each looked
    // for over a stretch of seconds after the first frame (the demo's clock
    // starts there, however long it took to load). The shot that shows the
    // most of what is looked for is kept.
    auto play = [&](WholeRun &run) {
        TempDir dir;
        const std::string pipe = dir.path + "/sound.pipe";
        HeardSound heard(pipe);
        ASSERT_TRUE(heard.Ready()) << "no pipe for the sound at " << pipe;
        Process demo({NUKECHASE_WINDOWED}, root, Env(pipe));
        StandInPacer stand_in;
        unsigned long window = AwaitWindow(demo, 800, 600);
        ASSERT_NE(window, 0u) << "no 800x600 window appeared";
        run.first_frame = AwaitFirstFrame(demo);
        ASSERT_GE(run.first_frame, 0) << "no frame-rate report: " << demo.Wait(1).err;
        run.chase = {judging::chase_from_s, judging::chase_to_s,
                     [](const Shot &shot) { return double(Colours(shot)); }};
        run.explosion = {judging::explosion_from_s, judging::explosion_to_s,
                         [&](const Shot &shot) { return ExplosionShown(shot, stage3); }};
        run.finale = {judging::finale_from_s, judging::finale_to_s,
                      [&](const Shot &shot) { return TitleShown(shot, title); }};
        const double SHOT_EVERY_S = 0.1;
        for (double at = run.chase.from; demo.Running() && at <= run.finale.to; at += SHOT_EVERY_S) {
            while (demo.Running() && demo.Seconds() < run.first_frame + at)
                usleep(10000);
            std::vector<Moment *> now;
            for (Moment *m : {&run.chase, &run.explosion, &run.finale})
                if (at >= m->from && at <= m->to)
                    now.push_back(m);
            // A window that is gone is looked for again: what a viewer sees
            // counts, not which window shows it. If the demo ended instead,
            // the loop ends and its status says how.
            Shot shot;
            if (now.empty())
                continue;
            if (!GrabWindow(x.display, window, shot)) {
                window = FindWindow(x.display, 800, 600);
                continue;
            }
            for (Moment *m : now)
                if (const double score = m->score(shot); score > m->best) {
                    m->best = score;
                    m->best_at = at;
                    m->shot = shot;
                }
        }
        run.finished = demo.Wait(75);
        run.stand_in = stand_in.Stop();
        run.sound = heard.Stop();
    };

    // Debian 12's SDL 1.2 reads its ticks from the wall clock, so when the
    // machine's clock is set during the run (a virtual machine resumed from
    // a snapshot, a time server stepping it) the demo's timeline jumps with
    // it: such a run shows nothing of the demo and is played again.
    WholeRun run;
    for (int attempt = 1;; attempt++) {
        const WallClockSteps steps;
        play(run);
        if (HasFatalFailure())
            return;
        if (std::fabs(steps.Seconds()) < WALL_CLOCK_STEP_S)
            break;
        ASSERT_LT(attempt, 3) << "the machine's clock was set during every run";
        std::printf("[   NOTE   ] the machine's clock was set by %+.1f s during the run: playing it again\n",
                    steps.Seconds());
    }
    const Finished &f = run.finished;

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    // Where the time went: the first frame after start-up, and when each
    // moment's best shot was taken after it.
    std::printf("[   NOTE   ] first frame %.2f s after the start; best shots at %.1f, %.1f, %.1f s; "
                "ended %.2f s after the first frame\n",
                run.first_frame, run.chase.best_at, run.explosion.best_at, run.finale.best_at,
                f.seconds - run.first_frame);
    EXPECT_GE(f.seconds - run.first_frame, judging::shortest_run_s);
    EXPECT_LE(f.seconds - run.first_frame, judging::longest_run_s);
    EXPECT_EQ(WithoutDiskDriverNotice(f.err), "");
    std::vector<Report> reports;
    ReadReports(f.out, reports);
    EXPECT_GE(reports.size(), 55u);
    ExpectPacedAtThirty(reports, run.stand_in);

    EXPECT_GT(run.chase.best, CHASE_COLOURS) << "no shot of the chase";
    EXPECT_GT(run.explosion.best, EXPLOSION_SHOWN) << "no shot of the explosion";
    EXPECT_GT(run.finale.best, TITLE_SHOWN) << "no shot of the finale";
    EXPECT_TRUE(MostlyBlack(run.finale.shot));

    // The sound as it was heard: the music from the start, the impact near
    // 32.5 s, the finale's rocket near 37.3 s, counted from where the music
    // starts: the device opens before the data loads, which takes a second
    // longer on a busy machine.
    const std::vector<double> rms = Loudness(run.sound);
    ASSERT_GT(rms.size(), 500u) << "less than 50 s of sound recorded";
    const double t0 = MusicStart(rms);
    ASSERT_GE(t0, 0) << "silent throughout";
    EXPECT_LT(t0, LATEST_MUSIC_START_S) << "silent at the start";
    using namespace judging;
    EXPECT_GT(Median(rms, t0 + music_from_s, t0 + music_to_s), music_rms) << "the music stops at once";
    EXPECT_GT(Peak(rms, t0 + impact_from_s, t0 + impact_to_s),
              impact_rise * Median(rms, t0 + impact_quiet_from_s, t0 + impact_from_s))
        << "no impact";
    EXPECT_GT(Peak(rms, t0 + finale_sound_from_s, t0 + finale_sound_to_s),
              finale_sound_rise * Median(rms, t0 + finale_quiet_from_s, t0 + finale_sound_from_s))
        << "no finale sound";
}

// The two ways a viewer ends a run early: Escape in the full-screen
// program, the window manager's close button in the windowed one. Either,
// once the demo plays, ends it at once and cleanly. The full-screen window
// is as large as the SDL under it makes it: classic SDL covers the X
// server's 1024x768 screen, sdl12-compat may keep the 800x600 mode's size;
// at least 800x600 either way.
TEST_F(RealRun, EndsEarlyAsAViewerEndsIt) {
    const struct {
        const char *how;
        const char *program;
        bool full_screen;  // its window at least 800x600, else exactly
        std::function<bool(Process &, unsigned long)> end;  // true once done (Escape: once it has ended)
    } ways[] = {
        {"Escape in the full-screen program", NUKECHASE_FULLSCREEN, true,
         [&](Process &demo, unsigned long) { return HoldEscapeUntilItEnds(demo, x.display, ENDS_WITHIN_S); }},
        {"closing the window", NUKECHASE_WINDOWED, false,
         [&](Process &, unsigned long window) { return CloseWindow(x.display, window); }},
    };
    for (const auto &way : ways) [&] {
        SCOPED_TRACE(way.how);
        Process demo({way.program}, root, Env());
        const unsigned long window = AwaitWindow(demo, 800, 600, way.full_screen);
        ASSERT_NE(window, 0u) << "no window of the demo's size: " << demo.Wait(1).err;
        ASSERT_GE(AwaitFirstFrame(demo), 0) << "no frame-rate report: " << demo.Wait(1).err;
        ASSERT_TRUE(demo.Running()) << demo.Wait(1).err;
        const double asked = demo.Seconds();
        EXPECT_TRUE(way.end(demo, window));
        Finished f = demo.WaitAtMost(ENDS_WITHIN_S);
        EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
        EXPECT_EQ(f.status, 0);
        EXPECT_LT(f.seconds - asked, ENDS_WITHIN_S);
        EXPECT_EQ(f.err, "");
        std::vector<Report> reports;
        ReadReports(f.out, reports);
        EXPECT_GE(reports.size(), 1u);
    }();
}

}  // namespace

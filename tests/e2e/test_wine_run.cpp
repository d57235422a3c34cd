// The Windows programs under wine, on a real X server (Xvfb): run by
// scripts/ci/test-windows on the unpacked nukechase-win64.zip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>

#include "process.h"
#include "viewer.h"
#include "x11.h"

namespace {

// The report pairs, at least `min_pairs` of them, none of more frames than
// 30 a second allow.
const long MOST_FRAMES_A_SECOND = long(judging::most_frames_a_second);

void ExpectReportsNeverFaster(const std::string &out, size_t min_pairs) {
    std::vector<Report> reports;
    ReadReports(out, reports);
    EXPECT_GE(reports.size(), min_pairs);
    for (const Report &r : reports)
        EXPECT_LE(r.frames, MOST_FRAMES_A_SECOND) << "report at " << r.seconds << " s";
}

// The Windows programs from nukechase-win64.zip under wine, on the same kind
// of X server: scripts/ci/test-windows names the unpacked folder in
// NUKECHASE_WIN64 and the wine prefix in WINEPREFIX. Each test plays from a
// copy of the folder, where SDL's main writes stdout.txt and stderr.txt beside
// the programs, with Windows line ends.
class WineRun : public testing::Test {
protected:
    XServer x;
    TempDir dir;
    std::string folder = dir.path + "/nukechase";

    void SetUp() override {
        const char *unpacked = std::getenv("NUKECHASE_WIN64");
        if (!unpacked)
            GTEST_SKIP() << "NUKECHASE_WIN64 names no unpacked nukechase-win64.zip";
        SDL_Init(0);
        ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started";
        CopyTree(unpacked, folder);
    }
    void TearDown() override {
        // Wine's own processes (its server, the desktop) go with the test.
        if (!IsSkipped())
            RunToEnd({"wineserver", "-k"}, "/", {}, 30);
        SDL_Quit();
    }

    // SDL's audio `driver`, or without one whatever wine offers (here: no
    // sound card); the disk writer writes `audio_file` in the folder.
    std::map<std::string, std::string> Env(const std::string &driver = "", const std::string &audio_file = "") {
        std::map<std::string, std::string> env = {
            {"DISPLAY", x.display}, {"WINEDEBUG", "-all"}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", driver}};
        if (driver == "disk") {
            env["SDL_DISKAUDIOFILE"] = audio_file;
            env["SDL_DISKAUDIODELAY"] = "23";  // about real time for 1024-frame buffers
        }
        return env;
    }

    // The first frame, in seconds since the start: its frame-rate report in
    // stdout.txt comes a report's interval later.
    double AwaitFirstFrame(Process &demo, double seconds) {
        return ::AwaitFirstFrame(demo, [&] { return ReadFile(folder + "/stdout.txt"); }, seconds);
    }

    // What the program wrote to stdout.txt or stderr.txt, each line
    // ended by CR LF, with the CRs taken out.
    std::string Text(const std::string &name) {
        std::string text = ReadFile(folder + "/" + name), lf;
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] == '\n') {
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << name << " has a bare LF at " << i;
            }
            if (text[i] != '\r')
                lf += text[i];
        }
        return lf;
    }
};

// Waits until a grab of the window shows what `seen` looks for, while the
// demo runs and for at most `seconds`.
bool Sees(Process &demo, const std::string &display, unsigned long window, double seconds,
          const std::function<bool(const Shot &)> &seen) {
    const double until = demo.Seconds() + seconds;
    Shot shot;
    while (demo.Running() && demo.Seconds() < until) {
        if (GrabWindow(display, window, shot) && shot.w == 800 && shot.h == 600 && seen(shot))
            return true;
        usleep(50000);
    }
    return false;
}

// The timeline from the first frame: wine's own start and the loading
// before it make fixed moments unreliable, so each stage is watched for in
// turn, within its stretch of the timeline and a margin.
TEST_F(WineRun, WindowedPlaysToTheEndWithPictureAndSound) {
    Process demo({"wine", folder + "/nukechase_windowed.exe"}, folder, Env("disk", "sound.raw"));
    const unsigned long window = AwaitWindow(demo, x.display, 800, 600, 60);
    ASSERT_NE(window, 0u) << "no 800x600 window appeared";
    const double shown = AwaitFirstFrame(demo, 60);
    ASSERT_GE(shown, 0) << "no frame-rate report in stdout.txt";
    Picture stage3(folder + "/data/rajahdys3.png"), title(folder + "/data/teksti1.png");
    ASSERT_GT(stage3.w, 0);
    ASSERT_GT(title.w, 0);

    EXPECT_TRUE(Sees(demo, x.display, window, judging::wine_chase_within_s,
                     [](const Shot &s) { return Colours(s) > CHASE_COLOURS; }))
        << "no chase";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + judging::wine_explosion_by_s - demo.Seconds(),
                     [&](const Shot &s) { return ExplosionShown(s, stage3) > EXPLOSION_SHOWN; }))
        << "no explosion";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + judging::wine_finale_by_s - demo.Seconds(),
                     [&](const Shot &s) { return TitleShown(s, title) > TITLE_SHOWN && MostlyBlack(s); }))
        << "no finale";
    Finished f = demo.Wait(120);

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_GE(f.seconds - shown, judging::shortest_run_s);
    EXPECT_LE(f.seconds - shown, judging::wine_longest_run_s);
    EXPECT_EQ(WithoutDiskDriverNotice(Text("stderr.txt")), "");
    // Wine's frames come slower when the machine is busy: the reports are
    // there, and never faster than 30 a second.
    ExpectReportsNeverFaster(Text("stdout.txt"), size_t(judging::wine_least_reports));

    // The sound: the music from its first note, and later the impact, far
    // louder. The disk writer keeps pace with the clock only roughly under
    // wine (slower when the machine is busy), so no moment is pinned down.
    const std::vector<double> rms = Loudness(ReadFile(folder + "/sound.raw"));
    ASSERT_GT(rms.size(), size_t(judging::wine_least_sound_s * 10)) << "less than "
        << judging::wine_least_sound_s << " s of sound recorded";
    const double music = MusicStart(rms);
    ASSERT_GE(music, 0) << "silent throughout";
    EXPECT_LT(music, LATEST_MUSIC_START_S) << "no music in the first seconds";
    const double music_median = Median(rms, music, music + judging::wine_music_stretch_s);
    EXPECT_GT(music_median, judging::music_rms) << "the music stops";
    EXPECT_GT(Peak(rms, music + judging::wine_impact_after_s, rms.size() / 10.0), judging::impact_rise * music_median)
        << "no impact";
}

TEST_F(WineRun, EscapeEndsBothPrograms) {
    // Wine keeps the X server's 1024x768 for the full-screen program and
    // centres the picture in a window that covers it.
    const struct {
        const char *program;
        int w, h;
    } programs[] = {{"nukechase.exe", 1024, 768}, {"nukechase_windowed.exe", 800, 600}};
    for (const auto &p : programs) {
        SCOPED_TRACE(p.program);
        std::filesystem::remove(folder + "/stdout.txt");  // the last program's reports
        Process demo({"wine", folder + "/" + p.program}, folder, Env());
        ASSERT_NE(AwaitWindow(demo, x.display, p.w, p.h, 60), 0u) << "no window appeared";
        ASSERT_GE(AwaitFirstFrame(demo, 60), 0) << "no frame-rate report in stdout.txt";
        ASSERT_TRUE(demo.Running());
        EXPECT_TRUE(HoldEscapeUntilItEnds(demo, x.display, 20)) << "still running with Escape held";
        Finished f = demo.WaitAtMost(20);
        EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
        EXPECT_EQ(f.status, 0);
        const std::string err = Text("stderr.txt");
        EXPECT_EQ(err.rfind("nukechase: no audio device, playing without sound", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        ExpectReportsNeverFaster(Text("stdout.txt"), 1);
        RunToEnd({"wineserver", "-k"}, "/", {}, 30);
    }
}

TEST_F(WineRun, AMissingDataFileIsOneLineAndStatus1) {
    for (const char *file : {"teksti2.png", "rokket.ogg"}) {
        SCOPED_TRACE(file);
        const std::string path = folder + "/data/" + file, kept = dir.path + "/" + file;
        std::filesystem::rename(path, kept);
        Finished f = RunToEnd({"wine", folder + "/nukechase_windowed.exe"}, folder, Env("dummy"), 60);
        std::filesystem::rename(kept, path);
        EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(Text("stdout.txt"), "");
        const std::string err = Text("stderr.txt");
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
    }
}

}  // namespace

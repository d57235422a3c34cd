// The real programs on a real X server (Xvfb) with SDL's disk audio driver
// writing what the mixer plays to a file: what a viewer would see and hear.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <SDL.h>
#include <SDL_image.h>

#include "process.h"
#include "x11.h"

namespace {

// The demo's own data when it is there, else the small test fixtures.
std::string DataRoot() {
    const std::string root = NUKECHASE_SOURCE_DIR;
    return access((root + "/data/monsteri.png").c_str(), R_OK) == 0 ? root
                                                                     : std::string(NUKECHASE_FIXTURES);
}

// A picture of the demo's data as 0xRRGGBB words, or empty.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned> rgb;
    explicit Picture(const std::string &path) {
        SDL_Surface *s = IMG_Load(path.c_str());
        if (!s)
            return;
        w = s->w;
        h = s->h;
        SDL_LockSurface(s);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch +
                                 x * s->format->BytesPerPixel;
                Uint32 v = 0;
                std::memcpy(&v, p, s->format->BytesPerPixel);
                Uint8 r, g, b;
                SDL_GetRGB(v, s->format, &r, &g, &b);
                rgb.push_back(unsigned(r) << 16 | unsigned(g) << 8 | b);
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
    unsigned At(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

// The share of the picture's shown pixels (those not of the key colour) in
// the given rows that the shot shows unchanged, the picture's corner at (px, py).
double Shows(const Shot &shot, const Picture &picture, unsigned key, int px, int py, int row_from,
             int row_to) {
    long shown = 0, same = 0;
    for (int y = row_from; y < row_to; y++)
        for (int x = 0; x < picture.w; x++) {
            const int sx = px + x, sy = py + y;
            if (sx < 0 || sy < 0 || sx >= shot.w || sy >= shot.h || picture.At(x, y) == key)
                continue;
            shown++;
            same += shot.Pixel(sx, sy) == picture.At(x, y);
        }
    return shown ? double(same) / shown : 0;
}

// The number of colours in a grid of every third pixel.
size_t Colours(const Shot &shot) {
    std::set<unsigned> colours;
    for (int y = 0; y < shot.h; y += 3)
        for (int x = 0; x < shot.w; x += 3)
            colours.insert(shot.Pixel(x, y));
    return colours.size();
}

// What each stage shows in a window grab: the chase's interlaced background
// in many colours, the bottom rows of the third explosion picture as it is,
// and the finale's first seconds, black around the title at the top.
const size_t CHASE_COLOURS = 500;
const double EXPLOSION_SHOWN = 0.95, TITLE_SHOWN = 0.7;

double ExplosionShown(const Shot &shot, const Picture &stage3) { return Shows(shot, stage3, 0xFFFFFF, 0, 0, 500, 600); }

double TitleShown(const Shot &shot, const Picture &title) {
    return Shows(shot, title, 0x000000, 300 - title.h / 2, 2, 0, title.h);
}

bool MostlyBlack(const Shot &shot) {
    long black = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            black += shot.Pixel(x, y) == 0;
    return black > 800 * 600 / 4;
}

// Loudness of the recorded stream, 16-bit stereo at 44.1 kHz, in 100 ms steps.
std::vector<double> Loudness(const std::string &raw) {
    std::vector<double> rms;
    const size_t step = 4410 * 2;
    const size_t samples = raw.size() / 2;
    for (size_t at = 0; at + step <= samples; at += step) {
        double sum = 0;
        for (size_t i = at; i < at + step; i++) {
            Sint16 s;
            std::memcpy(&s, raw.data() + i * 2, 2);
            sum += double(s) * s;
        }
        rms.push_back(std::sqrt(sum / step));
    }
    return rms;
}

double Peak(const std::vector<double> &rms, double from_s, double to_s) {
    double peak = 0;
    for (size_t i = size_t(from_s * 10); i < size_t(to_s * 10) && i < rms.size(); i++)
        peak = std::max(peak, rms[i]);
    return peak;
}

// Where the music starts in the recording: the first 100 ms step above
// silence; -1 if none.
const double SILENCE_RMS = 50, LATEST_MUSIC_START_S = 5;

double MusicStart(const std::vector<double> &rms) {
    for (size_t i = 0; i < rms.size(); i++)
        if (rms[i] > SILENCE_RMS)
            return double(i) / 10;
    return -1;
}

double Median(const std::vector<double> &rms, double from_s, double to_s) {
    std::vector<double> part;
    for (size_t i = size_t(from_s * 10); i < size_t(to_s * 10) && i < rms.size(); i++)
        part.push_back(rms[i]);
    if (part.empty())
        return 0;
    std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
    return part[part.size() / 2];
}

// SDL's disk audio driver announces itself on standard error, in classic
// SDL 1.2's words ("WARNING: You are using the SDL disk writer audio
// driver!", " Writing to file [...]") or, under sdl12-compat, SDL2's
// ("CRITICAL: You are using the SDL disk i/o audio driver!",
// "CRITICAL:  Writing to file [...]"); nothing else may be there.
bool IsDiskDriverNotice(const std::string &line) {
    std::string rest = line;
    for (const std::string label : {"WARNING:", "CRITICAL:"})
        if (rest.compare(0, label.size(), label) == 0)
            rest.erase(0, label.size());
    rest.erase(0, rest.find_first_not_of(' '));
    return rest.rfind("You are using the SDL disk ", 0) == 0 || rest.rfind("Writing to file [", 0) == 0;
}

std::string WithoutDiskDriverNotice(const std::string &err) {
    std::istringstream lines(err);
    std::string rest;
    for (std::string line; std::getline(lines, line);)
        if (!IsDiskDriverNotice(line))
            rest += line + "\n";
    return rest;
}

// The program's w x h window once it shows, or 0 after `seconds`.
unsigned long AwaitWindow(Process &p, const std::string &display, int w, int h, double seconds) {
    const double until = p.Seconds() + seconds;
    while (p.Running() && p.Seconds() < until) {
        if (unsigned long window = FindWindow(display, w, h))
            return window;
        usleep(25000);
    }
    return 0;
}

// Escape held across several polls: only the state at a poll counts.
void HoldEscape(const std::string &display) {
    RunToEnd({"xdotool", "keydown", "Escape"}, "/", {{"DISPLAY", display}}, 10);
    usleep(400000);
    RunToEnd({"xdotool", "keyup", "Escape"}, "/", {{"DISPLAY", display}}, 10);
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

    std::map<std::string, std::string> Env(const std::string &audio_file = "") {
        std::map<std::string, std::string> env = {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", "x11"}};
        if (audio_file.empty()) {
            env["SDL_AUDIODRIVER"] = "dummy";
        } else {
            env["SDL_AUDIODRIVER"] = "disk";
            env["SDL_DISKAUDIOFILE"] = audio_file;
            env["SDL_DISKAUDIODELAY"] = "23";  // about real time for 1024-frame buffers
        }
        return env;
    }

    unsigned long AwaitWindow(Process &p, int w, int h) { return ::AwaitWindow(p, x.display, w, h, 5); }
};

// One frame-rate report: the frames drawn in the last second and the whole
// seconds since start-up.
struct Report {
    long frames, seconds;
};

// Every line of standard output is a bare number, and they come in pairs.
void ReadReports(const std::string &out, std::vector<Report> &reports) {
    std::istringstream lines(out);
    std::vector<long> numbers;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << "stdout line: " << line;
        numbers.push_back(std::stol(line));
    }
    ASSERT_EQ(numbers.size() % 2, 0u);
    for (size_t i = 0; i < numbers.size(); i += 2)
        reports.push_back({numbers[i], numbers[i + 1]});
}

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
const long TYPICAL_FRAMES = 30, TYPICAL_FRAMES_SLACK = 1;
const double FRAME_RATE = 30, FRAME_RATE_TOLERANCE = 0.05;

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

TEST_F(RealRun, WindowedPlaysToTheEndWithPictureAndSound) {
    TempDir dir;
    const std::string raw = dir.path + "/sound.raw";
    Process demo({NUKECHASE_WINDOWED}, root, Env(raw));
    StandInPacer stand_in;
    const unsigned long window = AwaitWindow(demo, 800, 600);
    ASSERT_NE(window, 0u) << "no 800x600 window appeared";

    // The chase, the third explosion stage uncovered down to its bottom
    // rows, and the finale's first seconds with the title alone, each looked
    // for over a stretch of seconds after start-up: on a busy machine the
    // demo may take a second longer to load before its clock starts. The
    // shot that shows the most of what is looked for is kept.
    Picture stage3(root + "/data/rajahdys3.png"), title(root + "/data/teksti1.png");
    ASSERT_GT(stage3.w, 0);
    ASSERT_GT(title.w, 0);
    struct Moment {
        double from, to;
        std::function<double(const Shot &)> score;
        Shot shot = {};
        double best = -1;
    } chase{19.5, 20.5, [](const Shot &shot) { return double(Colours(shot)); }},
        explosion{35.0, 38.0, [&](const Shot &shot) { return ExplosionShown(shot, stage3); }},
        finale{38.5, 41.0, [&](const Shot &shot) { return TitleShown(shot, title); }};
    const double SHOT_EVERY_S = 0.1;
    for (double at = chase.from; demo.Running() && at <= finale.to; at += SHOT_EVERY_S) {
        while (demo.Running() && demo.Seconds() < at)
            usleep(10000);
        std::vector<Moment *> now;
        for (Moment *m : {&chase, &explosion, &finale})
            if (at >= m->from && at <= m->to)
                now.push_back(m);
        Shot shot;
        if (now.empty() || !GrabWindow(x.display, window, shot))
            continue;
        for (Moment *m : now)
            if (const double score = m->score(shot); score > m->best) {
                m->best = score;
                m->shot = shot;
            }
    }
    Finished f = demo.Wait(75);
    const std::vector<Report> &stand_in_reports = stand_in.Stop();

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_GE(f.seconds, 57.0);
    EXPECT_LE(f.seconds, 61.0);
    EXPECT_EQ(WithoutDiskDriverNotice(f.err), "");
    std::vector<Report> reports;
    ReadReports(f.out, reports);
    EXPECT_GE(reports.size(), 55u);
    ExpectPacedAtThirty(reports, stand_in_reports);

    EXPECT_GT(chase.best, CHASE_COLOURS) << "no shot of the chase";
    EXPECT_GT(explosion.best, EXPLOSION_SHOWN) << "no shot of the explosion";
    EXPECT_GT(finale.best, TITLE_SHOWN) << "no shot of the finale";
    EXPECT_TRUE(MostlyBlack(finale.shot));

    // The sound: the music from the start, the impact near 32.5 s, the
    // finale's rocket near 37.3 s, counted from where the music starts: the
    // device opens before the data loads, which takes a second longer on a
    // busy machine. The disk driver runs a little slower than real time, so
    // the file's clock lags by a fraction of a second more.
    const std::vector<double> rms = Loudness(ReadFile(raw));
    ASSERT_GT(rms.size(), 500u) << "less than 50 s of sound recorded";
    const double t0 = MusicStart(rms);
    ASSERT_GE(t0, 0) << "silent throughout";
    EXPECT_LT(t0, LATEST_MUSIC_START_S) << "silent at the start";
    EXPECT_GT(Median(rms, t0 + 0.2, t0 + 2.0), 100.0) << "the music stops at once";
    EXPECT_GT(Peak(rms, t0 + 31.5, t0 + 34.0), 2.0 * Median(rms, t0 + 28.0, t0 + 31.5)) << "no impact";
    EXPECT_GT(Peak(rms, t0 + 36.5, t0 + 39.5), 1.5 * Median(rms, t0 + 35.0, t0 + 36.5)) << "no finale sound";
}

TEST_F(RealRun, FullScreenEndsOnEscape) {
    Process demo({NUKECHASE_FULLSCREEN}, root, Env());
    usleep(2500000);
    ASSERT_TRUE(demo.Running()) << demo.Wait(1).err;
    HoldEscape(x.display);
    Finished f = demo.Wait(15);
    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_LT(f.seconds, 10.0);
    EXPECT_EQ(f.err, "");
    std::vector<Report> reports;
    ReadReports(f.out, reports);
    EXPECT_GE(reports.size(), 1u);
}

TEST_F(RealRun, ClosingTheWindowEndsIt) {
    Process demo({NUKECHASE_WINDOWED}, root, Env());
    const unsigned long window = AwaitWindow(demo, 800, 600);
    ASSERT_NE(window, 0u) << demo.Wait(1).err;
    usleep(1500000);
    ASSERT_TRUE(CloseWindow(x.display, window));
    Finished f = demo.Wait(15);
    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_LT(f.seconds, 10.0);
    EXPECT_EQ(f.err, "");
}

// The report pairs, at least `min_pairs` of them, none of more frames than
// 30 a second allow.
void ExpectReportsNeverFaster(const std::string &out, size_t min_pairs) {
    std::vector<Report> reports;
    ReadReports(out, reports);
    EXPECT_GE(reports.size(), min_pairs);
    for (const Report &r : reports)
        EXPECT_LE(r.frames, TYPICAL_FRAMES + 2) << "report at " << r.seconds << " s";
}

// The Windows programs from nukechase-win64.zip under wine, on the same kind
// of X server: scripts/windows-tests names the unpacked folder in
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

// The timeline from the window's first showing: wine's own start and the
// loading before it make fixed moments unreliable, so each stage is watched
// for in turn, within its stretch of the timeline and a margin.
TEST_F(WineRun, WindowedPlaysToTheEndWithPictureAndSound) {
    Process demo({"wine", folder + "/nukechase_windowed.exe"}, folder, Env("disk", "sound.raw"));
    const unsigned long window = AwaitWindow(demo, x.display, 800, 600, 60);
    ASSERT_NE(window, 0u) << "no 800x600 window appeared";
    const double shown = demo.Seconds();
    Picture stage3(folder + "/data/rajahdys3.png"), title(folder + "/data/teksti1.png");
    ASSERT_GT(stage3.w, 0);
    ASSERT_GT(title.w, 0);

    EXPECT_TRUE(Sees(demo, x.display, window, 30, [](const Shot &s) { return Colours(s) > CHASE_COLOURS; }))
        << "no chase";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + 45 - demo.Seconds(),
                     [&](const Shot &s) { return ExplosionShown(s, stage3) > EXPLOSION_SHOWN; }))
        << "no explosion";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + 50 - demo.Seconds(),
                     [&](const Shot &s) { return TitleShown(s, title) > TITLE_SHOWN && MostlyBlack(s); }))
        << "no finale";
    Finished f = demo.Wait(120);

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_GE(f.seconds - shown, 57.0);
    EXPECT_LE(f.seconds - shown, 75.0);
    EXPECT_EQ(WithoutDiskDriverNotice(Text("stderr.txt")), "");
    // Wine's frames come slower when the machine is busy: the reports are
    // there, and never faster than 30 a second.
    ExpectReportsNeverFaster(Text("stdout.txt"), 55);

    // The sound: the music from its first note, and later the impact, far
    // louder. The disk writer keeps pace with the clock only roughly under
    // wine (slower when the machine is busy), so no moment is pinned down.
    const std::vector<double> rms = Loudness(ReadFile(folder + "/sound.raw"));
    ASSERT_GT(rms.size(), 300u) << "less than 30 s of sound recorded";
    const double music = MusicStart(rms);
    ASSERT_GE(music, 0) << "silent throughout";
    EXPECT_LT(music, LATEST_MUSIC_START_S) << "no music in the first seconds";
    EXPECT_GT(Median(rms, music, music + 20.0), 100.0) << "the music stops";
    EXPECT_GT(Peak(rms, music + 25.0, rms.size() / 10.0), 2.0 * Median(rms, music, music + 20.0)) << "no impact";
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
        Process demo({"wine", folder + "/" + p.program}, folder, Env());
        ASSERT_NE(AwaitWindow(demo, x.display, p.w, p.h, 60), 0u) << "no window appeared";
        usleep(2500000);
        ASSERT_TRUE(demo.Running());
        HoldEscape(x.display);
        Finished f = demo.Wait(20);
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

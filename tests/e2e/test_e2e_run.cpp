// The real programs on a real X server (Xvfb) with SDL's disk audio driver
// writing what the mixer plays to a file: what a viewer would see and hear.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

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

// The chase: the interlaced background in many colours.
bool ShowsChase(const Shot &shot) {
    std::set<unsigned> colours;
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 800; x += 3)
            colours.insert(shot.Pixel(x, y));
    return colours.size() > 500;
}

// The explosion: the bottom rows of the third picture, as it is.
bool ShowsExplosion(const Shot &shot, const Picture &stage3) {
    return Shows(shot, stage3, 0xFFFFFF, 0, 0, 500, 600) > 0.95;
}

// The finale's first seconds: black around the title at the top.
bool ShowsFinale(const Shot &shot, const Picture &title) {
    if (Shows(shot, title, 0x000000, 300 - title.h / 2, 2, 0, title.h) <= 0.7)
        return false;
    long black = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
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

double Median(const std::vector<double> &rms, double from_s, double to_s) {
    std::vector<double> part;
    for (size_t i = size_t(from_s * 10); i < size_t(to_s * 10) && i < rms.size(); i++)
        part.push_back(rms[i]);
    if (part.empty())
        return 0;
    std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
    return part[part.size() / 2];
}

// SDL's disk audio driver announces itself on standard error; nothing else
// may be there.
std::string WithoutDiskDriverNotice(const std::string &err) {
    std::istringstream lines(err);
    std::string rest;
    for (std::string line; std::getline(lines, line);)
        if (line.find("SDL disk writer audio driver") == std::string::npos &&
            line.find(" Writing to file [") != 0)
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

// Every line of standard output is a bare number; in each pair the first is
// the frames of the last second, never more than the 33 ms frames allow.
void ExpectReports(const std::string &out, int min_pairs, int min_frames = 28) {
    std::istringstream lines(out);
    std::vector<long> numbers;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << "stdout line: " << line;
        numbers.push_back(std::stol(line));
    }
    ASSERT_EQ(numbers.size() % 2, 0u);
    EXPECT_GE(int(numbers.size() / 2), min_pairs);
    for (size_t i = 0; i < numbers.size(); i += 2) {
        EXPECT_GE(numbers[i], min_frames) << "report " << i / 2;
        EXPECT_LE(numbers[i], 32) << "report " << i / 2;
    }
}

TEST_F(RealRun, WindowedPlaysToTheEndWithPictureAndSound) {
    TempDir dir;
    const std::string raw = dir.path + "/sound.raw";
    Process demo({NUKECHASE_WINDOWED}, root, Env(raw));
    const unsigned long window = AwaitWindow(demo, 800, 600);
    ASSERT_NE(window, 0u) << "no 800x600 window appeared";

    // Seconds after start-up: the chase, the third explosion stage half
    // uncovered, and the finale's first seconds with the title alone.
    struct Moment {
        double at;
        Shot shot;
        bool taken = false;
    } chase{20.0, {}}, explosion{35.5, {}}, finale{38.8, {}};
    for (Moment *m : {&chase, &explosion, &finale}) {
        while (demo.Running() && demo.Seconds() < m->at)
            usleep(10000);
        m->taken = GrabWindow(x.display, window, m->shot);
    }
    Finished f = demo.Wait(75);

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_GE(f.seconds, 57.0);
    EXPECT_LE(f.seconds, 61.0);
    EXPECT_EQ(WithoutDiskDriverNotice(f.err), "");
    ExpectReports(f.out, 55);

    ASSERT_TRUE(chase.taken);
    EXPECT_TRUE(ShowsChase(chase.shot));
    ASSERT_TRUE(explosion.taken);
    Picture stage3(root + "/data/rajahdys3.png");
    ASSERT_GT(stage3.w, 0);
    EXPECT_TRUE(ShowsExplosion(explosion.shot, stage3));
    ASSERT_TRUE(finale.taken);
    Picture title(root + "/data/teksti1.png");
    ASSERT_GT(title.w, 0);
    EXPECT_TRUE(ShowsFinale(finale.shot, title));

    // The sound: the music from the start, the impact near 32.5 s, the
    // finale's rocket near 37.3 s. The disk driver runs a little slower
    // than real time, so the file's clock lags by a fraction of a second.
    const std::vector<double> rms = Loudness(ReadFile(raw));
    ASSERT_GT(rms.size(), 500u) << "less than 50 s of sound recorded";
    EXPECT_GT(Median(rms, 0.2, 2.0), 100.0) << "silent at the start";
    EXPECT_GT(Peak(rms, 31.5, 34.0), 2.0 * Median(rms, 28.0, 31.5)) << "no impact";
    EXPECT_GT(Peak(rms, 36.5, 39.5), 1.5 * Median(rms, 35.0, 36.5)) << "no finale sound";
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
    ExpectReports(f.out, 1);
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

    EXPECT_TRUE(Sees(demo, x.display, window, 30, ShowsChase)) << "no chase";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + 45 - demo.Seconds(),
                     [&](const Shot &s) { return ShowsExplosion(s, stage3); }))
        << "no explosion";
    EXPECT_TRUE(Sees(demo, x.display, window, shown + 50 - demo.Seconds(),
                     [&](const Shot &s) { return ShowsFinale(s, title); }))
        << "no finale";
    Finished f = demo.Wait(120);

    EXPECT_TRUE(f.exited) << "signal " << f.signal << (f.timed_out ? ", timed out" : "");
    EXPECT_EQ(f.status, 0);
    EXPECT_GE(f.seconds - shown, 57.0);
    EXPECT_LE(f.seconds - shown, 75.0);
    EXPECT_EQ(WithoutDiskDriverNotice(Text("stderr.txt")), "");
    // Wine's frames come slower when the machine is busy: no lower bound.
    ExpectReports(Text("stdout.txt"), 55, 1);

    // The sound: the music from its first note, and later the impact, far
    // louder. The disk writer keeps pace with the clock only roughly under
    // wine (slower when the machine is busy), so no moment is pinned down.
    const std::vector<double> rms = Loudness(ReadFile(folder + "/sound.raw"));
    ASSERT_GT(rms.size(), 300u) << "less than 30 s of sound recorded";
    size_t first = 0;
    while (first < rms.size() && rms[first] < 100.0)
        first++;
    const double music = first / 10.0;
    EXPECT_LT(music, 5.0) << "no music in the first seconds";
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
        ExpectReports(Text("stdout.txt"), 1, 1);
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

// The real programs on a real X server (Xvfb) with SDL's disk audio driver
// writing what the mixer plays to a file: what a viewer would see and hear.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

    unsigned long AwaitWindow(Process &p, int w, int h) {
        for (int i = 0; i < 200 && p.Running(); i++) {
            if (unsigned long window = FindWindow(x.display, w, h))
                return window;
            usleep(25000);
        }
        return 0;
    }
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

// The limiter paces the demo at 30 frames a second. Any one second can be
// slow when the machine is busy (reports of 24 to 27 are seen on a shared
// 2-core machine with nothing wrong), so what is checked is the pacing: the
// typical second, and the frames of the whole run against its length. The
// seconds are whole ones, so over a run of about a minute the rate is known
// to within 2%.
const long TYPICAL_FRAMES_LOW = 29, TYPICAL_FRAMES_HIGH = 31;
const double FRAME_RATE = 30, FRAME_RATE_TOLERANCE = 0.05;

void ExpectPacedAtThirty(const std::vector<Report> &reports) {
    ASSERT_GE(reports.size(), 10u) << "too short a run to judge its pacing";
    std::vector<long> frames;
    for (const Report &r : reports)
        frames.push_back(r.frames);
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    const long typical = frames[frames.size() / 2];
    EXPECT_GE(typical, TYPICAL_FRAMES_LOW);
    EXPECT_LE(typical, TYPICAL_FRAMES_HIGH);

    // The frames of every report after the first were drawn between the
    // first report and the last.
    long drawn = 0;
    for (size_t i = 1; i < reports.size(); i++)
        drawn += reports[i].frames;
    const long span = reports.back().seconds - reports.front().seconds;
    ASSERT_GT(span, 0);
    const double rate = double(drawn) / double(span);
    EXPECT_NEAR(rate, FRAME_RATE, FRAME_RATE * FRAME_RATE_TOLERANCE)
        << drawn << " frames in " << span << " s";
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
    std::vector<Report> reports;
    ReadReports(f.out, reports);
    EXPECT_GE(reports.size(), 55u);
    ExpectPacedAtThirty(reports);

    // The chase: the interlaced background in many colours.
    ASSERT_TRUE(chase.taken);
    std::set<unsigned> colours;
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 800; x += 3)
            colours.insert(chase.shot.Pixel(x, y));
    EXPECT_GT(colours.size(), 500u);

    // The explosion: the bottom rows of the third picture, as it is.
    ASSERT_TRUE(explosion.taken);
    Picture stage3(root + "/data/rajahdys3.png");
    ASSERT_GT(stage3.w, 0);
    EXPECT_GT(Shows(explosion.shot, stage3, 0xFFFFFF, 0, 0, 500, 600), 0.95);

    // The finale: black around the title at the top.
    ASSERT_TRUE(finale.taken);
    Picture title(root + "/data/teksti1.png");
    ASSERT_GT(title.w, 0);
    EXPECT_GT(Shows(finale.shot, title, 0x000000, 300 - title.h / 2, 2, 0, title.h), 0.7);
    long black = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            black += finale.shot.Pixel(x, y) == 0;
    EXPECT_GT(black, 800 * 600 / 4);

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
    // Held across several polls: only the state at a poll counts.
    RunToEnd({"xdotool", "keydown", "Escape"}, "/", {{"DISPLAY", x.display}}, 10);
    usleep(400000);
    RunToEnd({"xdotool", "keyup", "Escape"}, "/", {{"DISPLAY", x.display}}, 10);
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

}  // namespace

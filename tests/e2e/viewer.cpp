// What a viewer of the real programs sees and hears, as the tests measure it.
#include "viewer.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include <SDL_image.h>

Picture::Picture(const std::string &path) {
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

size_t Colours(const Shot &shot) {
    std::set<unsigned> colours;
    for (int y = 0; y < shot.h; y += 3)
        for (int x = 0; x < shot.w; x += 3)
            colours.insert(shot.Pixel(x, y));
    return colours.size();
}

double ExplosionShown(const Shot &shot, const Picture &stage3) {
    return Shows(shot, stage3, 0xFFFFFF, 0, 0, 500, 600);
}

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

namespace {
// The mixer's stream as the disk driver writes it: 44.1 kHz, 16-bit stereo.
const size_t SOUND_RATE = 44100, SOUND_CHANNELS = 2, SOUND_SAMPLE_BYTES = 2;
const size_t SOUND_FRAME_BYTES = SOUND_CHANNELS * SOUND_SAMPLE_BYTES;
const size_t SOUND_BYTES_A_SECOND = SOUND_RATE * SOUND_FRAME_BYTES;
}  // namespace

std::vector<double> Loudness(const std::string &raw) {
    std::vector<double> rms;
    const size_t step = SOUND_RATE / 10 * SOUND_CHANNELS;  // the samples of 100 ms
    const size_t samples = raw.size() / SOUND_SAMPLE_BYTES;
    for (size_t at = 0; at + step <= samples; at += step) {
        double sum = 0;
        for (size_t i = at; i < at + step; i++) {
            Sint16 s;
            std::memcpy(&s, raw.data() + i * SOUND_SAMPLE_BYTES, SOUND_SAMPLE_BYTES);
            sum += double(s) * s;
        }
        rms.push_back(std::sqrt(sum / step));
    }
    return rms;
}

namespace {
// How far the writer may fall behind the listener before the gap is heard
// as silence: a sound card's buffer, a few of the mixer's 1024-frame ones.
const size_t HEARD_SLACK_BYTES = SOUND_BYTES_A_SECOND / 10 / SOUND_FRAME_BYTES * SOUND_FRAME_BYTES;
const useconds_t HEARD_EVERY_US = 5000;

double MonotonicSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}
}  // namespace

HeardSound::HeardSound(const std::string &path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        return;
    // Open for reading before the writer comes, without waiting for it: the
    // writer's own open then finds a reader at once.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ >= 0)
        thread_ = std::thread([this] { Listen(); });
}

HeardSound::~HeardSound() { Stop(); }

std::string HeardSound::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    return heard_;
}

void HeardSound::Listen() {
    // Before the writer opens the pipe a read finds nothing (and says end of
    // file); the clock starts with the first byte, and the end is the
    // writer's close after that.
    double started = -1;
    size_t due = 0;
    std::vector<char> buffer(SOUND_BYTES_A_SECOND);
    while (!stop_) {
        if (started >= 0)
            due = size_t((MonotonicSeconds() - started) * SOUND_BYTES_A_SECOND) / SOUND_FRAME_BYTES *
                  SOUND_FRAME_BYTES;
        size_t want = started < 0 ? SOUND_FRAME_BYTES : due > heard_.size() ? due - heard_.size() : 0;
        while (want > 0) {
            const ssize_t got = read(fd_, buffer.data(), std::min(want, buffer.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 && started >= 0)
                return;  // the writer has closed the pipe
            if (got <= 0)
                break;  // nothing there yet
            if (started < 0)
                started = MonotonicSeconds();
            heard_.append(buffer.data(), size_t(got));
            want -= std::min(want, size_t(got));
        }
        if (started >= 0 && due > heard_.size() + HEARD_SLACK_BYTES)
            heard_.append(due - heard_.size() - HEARD_SLACK_BYTES, '\0');
        usleep(HEARD_EVERY_US);
    }
}

double Peak(const std::vector<double> &rms, double from_s, double to_s) {
    double peak = 0;
    for (size_t i = size_t(from_s * 10); i < size_t(to_s * 10) && i < rms.size(); i++)
        peak = std::max(peak, rms[i]);
    return peak;
}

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

unsigned long AwaitWindow(Process &p, const std::string &display, int w, int h, double seconds,
                          bool at_least) {
    unsigned long window = 0;
    AwaitWhileRunning(p, [&] { return (window = FindWindow(display, w, h, at_least)) != 0; }, seconds);
    return window;
}

bool HoldEscapeUntilItEnds(Process &p, const std::string &display, double seconds) {
    RunToEnd({"xdotool", "keydown", "Escape"}, "/", {{"DISPLAY", display}}, 10);
    const bool ended = AwaitWhileRunning(p, [&] { return !p.Running(); }, seconds);
    RunToEnd({"xdotool", "keyup", "Escape"}, "/", {{"DISPLAY", display}}, 10);
    return ended;
}

double AwaitFirstFrame(Process &p, const std::function<std::string()> &out, double seconds) {
    const bool reported = AwaitWhileRunning(p, [&] { return out().find('\n') != std::string::npos; }, seconds);
    return reported ? p.Seconds() - REPORT_INTERVAL_S : -1;
}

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

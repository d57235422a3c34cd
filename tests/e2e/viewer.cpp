// What a viewer of the real programs sees and hears, as the tests measure it.
#include "viewer.h"

#include <gtest/gtest.h>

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

// What a viewer of the real programs sees and hears, as the tests measure it:
// pictures in window grabs, the loudness of the recorded sound, standard
// error without SDL's disk-driver notice, and the frame-rate reports.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "judging.h"
#include "process.h"
#include "x11.h"

// A picture of the demo's data as 0xRRGGBB words, or empty.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned> rgb;
    explicit Picture(const std::string &path);
    unsigned At(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

// The share of the picture's shown pixels (those not of the key colour) in
// the given rows that the shot shows unchanged, the picture's corner at (px, py).
double Shows(const Shot &shot, const Picture &picture, unsigned key, int px, int py, int row_from,
             int row_to);

// The number of colours in a grid of every third pixel.
size_t Colours(const Shot &shot);

// What each stage shows in a window grab: the chase's interlaced background
// in many colours, the bottom rows of the third explosion picture as it is,
// and the finale's first seconds, black around the title at the top.
// (tests/judging.json, which the browser's checks read too).
const size_t CHASE_COLOURS = size_t(judging::chase_colours);
const double EXPLOSION_SHOWN = judging::explosion_shown, TITLE_SHOWN = judging::title_shown;
double ExplosionShown(const Shot &shot, const Picture &stage3);
double TitleShown(const Shot &shot, const Picture &title);
bool MostlyBlack(const Shot &shot);

// Loudness of a recorded stream, 16-bit stereo at 44.1 kHz, in 100 ms steps,
// and its peak and median over a stretch of seconds.
std::vector<double> Loudness(const std::string &raw);
double Peak(const std::vector<double> &rms, double from_s, double to_s);
double Median(const std::vector<double> &rms, double from_s, double to_s);

// The sound as a listener hears it. SDL's disk driver writes the mixed
// stream (16-bit stereo at 44.1 kHz) into a pipe at `path` without a pause
// of its own (SDL_DISKAUDIODELAY 0), and this takes it out at the pace of
// the monotonic clock from the first byte, as a sound card would: the
// writer stays a pipe's worth ahead, and a writer late by more than the
// pipe holds leaves silence where the card would have had nothing to play.
// So a moment of the sound lies in the recording where it was heard, however
// slow the writer's own pace on a busy machine (the disk driver's waits
// between buffers come on top of the mixing and lose time a buffer at a
// time).
class HeardSound {
public:
    explicit HeardSound(const std::string &path);
    ~HeardSound();
    bool Ready() const { return fd_ >= 0; }
    // Stops listening; what was heard, silence in the gaps.
    std::string Stop();

private:
    void Listen();
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::string heard_;
    std::thread thread_;
};

// Where the music starts in the recording: the first 100 ms step above
// silence; -1 if none.
const double SILENCE_RMS = judging::silence_rms, LATEST_MUSIC_START_S = judging::latest_music_start_s;
double MusicStart(const std::vector<double> &rms);

// Standard error less the lines of SDL's disk audio driver, in either
// library's words.
bool IsDiskDriverNotice(const std::string &line);
std::string WithoutDiskDriverNotice(const std::string &err);

// The program's w x h window (with `at_least`, w x h or larger) once it
// shows, or 0 after `seconds`.
unsigned long AwaitWindow(Process &p, const std::string &display, int w, int h, double seconds,
                          bool at_least = false);

// Escape held until the program has seen it, which it shows by ending: the
// program reads the keyboard's state once a frame, so a press and release
// both between two reads (a slow frame on a busy machine) would go unseen.
// Released when the program ends or after `seconds`; true if it ended.
bool HoldEscapeUntilItEnds(Process &p, const std::string &display, double seconds);

// The program's first frame, in seconds since its start, as its standard
// output shows it: the first frame-rate report comes a report's interval
// after that frame. `out` reads what the program has written so far. -1 if
// no report came within `seconds`.
const double REPORT_INTERVAL_S = judging::report_interval_s;
double AwaitFirstFrame(Process &p, const std::function<std::string()> &out, double seconds);

// One frame-rate report: the frames drawn in the last second and the whole
// seconds since start-up.
struct Report {
    long frames, seconds;
};

// Every line of standard output is a bare number, and they come in pairs.
void ReadReports(const std::string &out, std::vector<Report> &reports);

// A few building blocks for the demo's sounds: a stereo track to mix into,
// band-limited oscillators, a state-variable filter, a room reverb, and an
// Ogg Vorbis writer that gives the same bytes for the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prng.h"

const double RATE = 44100;
const double TAU = 6.28318530717958647692;

double midi_hz(double note);

class Track {
public:
    explicit Track(double seconds);
    size_t frames() const { return left.size(); }
    // Adds a sample at frame i, panned -1 (left) to +1 (right); ignored past the end.
    void add(size_t i, double v, double pan = 0) {
        if (i >= left.size())
            return;
        left[i] += v * std::sqrt(0.5 * (1 - pan));
        right[i] += v * std::sqrt(0.5 * (1 + pan));
    }
    void add_stereo(size_t i, double l, double r) {
        if (i >= left.size())
            return;
        left[i] += l;
        right[i] += r;
    }
    void mix_in(const Track &other, double gain = 1);
    double peak() const;
    void gain(double k);
    // Gentle saturation above `knee`, so single drum hits do not set the level.
    void soft_clip(double knee);
    // Fades the last `seconds` down to silence.
    void fade_out(double seconds);

    std::vector<double> left, right;
};

inline size_t frame_at(double seconds) { return seconds <= 0 ? 0 : static_cast<size_t>(std::lround(seconds * RATE)); }

// One band-limited sawtooth (polyBLEP); call next() once a sample.
class Saw {
public:
    explicit Saw(double phase = 0) : phase(phase) {}
    double next(double hz);

private:
    double phase;
};

// Topology-preserving state-variable filter.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out run(double in, double cutoff_hz, double q);

private:
    double ic1 = 0, ic2 = 0;
};

// A Schroeder-Moorer room, decorrelated between the two sides.
class Reverb {
public:
    Reverb(double room, double damp);
    void process(const Track &in, Track &out, double wet);

private:
    struct Comb {
        std::vector<double> buffer;
        size_t pos = 0;
        double store = 0;
    };
    struct Allpass {
        std::vector<double> buffer;
        size_t pos = 0;
    };
    double feedback, damp;
    std::vector<Comb> combs[2];
    std::vector<Allpass> allpasses[2];
};

// White noise from a fixed seed, -1 to 1.
class Noise {
public:
    explicit Noise(uint64_t seed) : prng(seed) {}
    double next() { return prng.uniform() * 2 - 1; }

private:
    Prng prng;
};

// Encodes the track (44100 Hz stereo) at a fixed quality and stream serial.
bool write_ogg(const std::string &path, const Track &track, float quality, int serial);

// The demo's music and its two sound effects.
//
// The music follows the picture: a chase that builds for 16 bars and lands
// on the impact at 32.5 s, a smouldering break while the explosion plays,
// and a major-key fanfare from 37.3 s (the finale) that ends on a long
// chord just before the demo stops at about 58.5 s. The demo starts it
// twice, a frame or so apart, so the sounds are kept broad (stacked, detuned
// voices rather than lone sine tones) and a doubled copy only thickens them.
#include "assets.h"

#include <algorithm>
#include <cstdio>

#include "synth.h"

namespace {

const double IMPACT = 32.5;
const double BEAT = IMPACT / 64;  // 16 bars of 4 beats land exactly on the impact
const double BAR = 4 * BEAT;
const double FINALE = 37.3;
const double MUSIC_LENGTH = 60.0;

double chase_time(double bar, double beat = 0) { return bar * BAR + beat * BEAT; }
double finale_time(double bar, double beat = 0) { return FINALE + bar * BAR + beat * BEAT; }

// ---------------------------------------------------------------- drums

void kick(Track &t, double at, double level) {
    size_t start = frame_at(at), n = frame_at(0.45);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double hz = 48 + 110 * std::exp(-s / 0.03);
        phase += hz / RATE;
        double body = std::sin(TAU * phase) * std::exp(-s / 0.22);
        double click = (i < 60 ? (1 - i / 60.0) : 0) * 0.5;
        t.add(start + i, (body + click) * level);
    }
}

void snare(Track &t, Track &send, double at, double level, uint64_t seed) {
    Noise noise(seed);
    Svf filter;
    size_t start = frame_at(at), n = frame_at(0.3);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double hiss = filter.run(noise.next(), 3500, 0.7).band * 1.6 * std::exp(-s / 0.09);
        double tone = (std::sin(TAU * 185 * s) + 0.5 * std::sin(TAU * 330 * s)) * std::exp(-s / 0.05);
        double v = (hiss + tone * 0.6) * level;
        t.add(start + i, v, 0.05);
        send.add(start + i, v * 0.6);
    }
}

void hat(Track &t, double at, double level, double decay, double pan, uint64_t seed) {
    Noise noise(seed);
    Svf filter;
    size_t start = frame_at(at), n = frame_at(decay * 5);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        t.add(start + i, filter.run(noise.next(), 8000, 0.8).high * std::exp(-s / decay) * level, pan);
    }
}

void crash(Track &t, Track &send, double at, double level, double decay, uint64_t seed) {
    Noise left(seed), right(seed + 1);
    Svf fl, fr;
    size_t start = frame_at(at), n = frame_at(decay * 4);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double env = std::exp(-s / decay) * level * (i < 200 ? i / 200.0 : 1);
        double l = fl.run(left.next(), 5000, 0.6).high * env, r = fr.run(right.next(), 5000, 0.6).high * env;
        t.add_stereo(start + i, l, r);
        send.add_stereo(start + i, l * 0.5, r * 0.5);
    }
}

// ---------------------------------------------------------------- voices

// A filtered pair of detuned saws: the chase's bass.
void bass(Track &t, double at, double length, double note, double level, double cutoff) {
    Saw a(0.1), b(0.6);
    Svf filter;
    double hz = midi_hz(note);
    size_t start = frame_at(at), n = frame_at(length + 0.05);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double env = std::min(1.0, s / 0.004) * (s < length ? 1 : std::exp(-(s - length) / 0.015));
        double raw = a.next(hz * 0.997) + b.next(hz * 1.003) + 0.6 * std::sin(TAU * hz / 2 * s);
        double c = cutoff * (1 + 2.5 * std::exp(-s / 0.05));
        t.add(start + i, filter.run(raw, c, 1.4).low * env * level);
    }
}

// A short bright pluck, for the arpeggios.
void pluck(Track &t, Track &send, double at, double note, double level, double pan, double cutoff) {
    Saw a(0.3), b(0.8);
    Svf filter;
    double hz = midi_hz(note);
    size_t start = frame_at(at), n = frame_at(0.35);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double env = std::min(1.0, s / 0.002) * std::exp(-s / 0.09);
        double raw = a.next(hz) - b.next(hz * 2.004) * 0.4;
        double v = filter.run(raw, cutoff * (0.4 + std::exp(-s / 0.04)), 1.2).low * env * level;
        t.add(start + i, v, pan);
        send.add(start + i, v * 0.5, pan);
    }
}

// A held chord of detuned saws with a brassy swell: pads and fanfare chords.
void chord(Track &t, Track &send, double at, double length, const std::vector<double> &notes, double level,
           double cutoff, double attack, double release, uint64_t seed) {
    size_t start = frame_at(at), n = frame_at(length + release * 4);
    Noise jitter(seed);
    for (size_t k = 0; k < notes.size(); k++) {
        for (int voice = 0; voice < 3; voice++) {
            double detune = (voice - 1) * 0.0045 + jitter.next() * 0.001;
            double pan = (voice - 1) * 0.55 + (k % 2 ? 0.1 : -0.1);
            Saw saw(std::abs(jitter.next()));
            Svf filter;
            double hz = midi_hz(notes[k]) * (1 + detune);
            for (size_t i = 0; i < n; i++) {
                double s = i / RATE;
                double env = std::min(1.0, s / attack) * (s < length ? 1 : std::exp(-(s - length) / release));
                double c = cutoff * (0.55 + 0.6 * std::min(1.0, s / (attack + 0.05)) * std::exp(-s / 0.8) + 0.2);
                double vibrato = 1 + 0.002 * std::sin(TAU * (4.7 + voice * 0.4) * s);
                double v = filter.run(saw.next(hz * vibrato), c, 0.8).low * env * level / 3;
                t.add(start + i, v, pan);
                send.add(start + i, v * 0.7, pan);
            }
        }
    }
}

// A singing lead with a little vibrato that grows as the note is held.
void lead(Track &t, Track &send, double at, double length, double note, double level, double pan) {
    Saw a(0.2), b(0.7);
    Svf filter;
    double hz = midi_hz(note);
    size_t start = frame_at(at), n = frame_at(length + 0.4);
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        double env = std::min(1.0, s / 0.02) * (s < length ? 1 - 0.15 * std::min(1.0, s / 0.4)
                                                           : 0.85 * std::exp(-(s - length) / 0.08));
        double vibrato = 1 + 0.006 * std::min(1.0, s / 0.5) * std::sin(TAU * 5.5 * s);
        double raw = a.next(hz * vibrato) + b.next(hz * vibrato * 1.005) * 0.7;
        double v = filter.run(raw, 2600 + 1400 * std::exp(-s / 0.1), 1.0).low * env * level;
        t.add(start + i, v, pan);
        send.add(start + i, v * 0.8, pan);
    }
}

// Noise through a rising band: the sweep that builds to a hit.
void riser(Track &t, double at, double length, double from_hz, double to_hz, double level, uint64_t seed) {
    Noise left(seed), right(seed + 7);
    Svf fl, fr;
    size_t start = frame_at(at), n = frame_at(length);
    for (size_t i = 0; i < n; i++) {
        double x = static_cast<double>(i) / n;
        double hz = from_hz * std::pow(to_hz / from_hz, x);
        double env = x * x * level;
        t.add_stereo(start + i, fl.run(left.next(), hz, 2.5).band * env, fr.run(right.next(), hz, 2.5).band * env);
    }
}

// A saw gliding upwards: the siren over the last bar of the chase.
void glide(Track &t, Track &send, double at, double length, double from_note, double to_note, double level) {
    Saw a(0.0), b(0.5);
    Svf filter;
    size_t start = frame_at(at), n = frame_at(length);
    for (size_t i = 0; i < n; i++) {
        double x = static_cast<double>(i) / n;
        double hz = midi_hz(from_note + (to_note - from_note) * x * x);
        double v = filter.run(a.next(hz) + b.next(hz * 1.006), 1500 + 4000 * x, 1.0).low * level * (0.3 + 0.7 * x);
        t.add(start + i, v, 0);
        send.add(start + i, v * 0.5);
    }
}

// The low boom under the impact: a falling tone with some noise.
void boom(Track &t, double at, double length, double level, uint64_t seed) {
    Noise noise(seed);
    Svf filter;
    size_t start = frame_at(at), n = frame_at(length);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double s = i / RATE;
        phase += (30 + 50 * std::exp(-s / 0.4)) / RATE;
        double tone = std::sin(TAU * phase) + 0.3 * std::sin(2 * TAU * phase + 0.5);
        double rumble = filter.run(noise.next(), 180, 0.7).low * 3;
        t.add(start + i, (tone + rumble) * std::exp(-s / (length / 3)) * level);
    }
}

// ---------------------------------------------------------------- the music

const std::vector<double> CHASE_ROOTS = {45, 41, 43, 40};  // A minor, F, G, E: round and round
const std::vector<std::vector<double>> CHASE_CHORDS = {
    {57, 60, 64}, {57, 60, 65}, {55, 59, 62}, {56, 59, 64}};
const std::vector<std::vector<double>> CHASE_ARPS = {
    {69, 72, 76, 81}, {69, 72, 77, 81}, {67, 71, 74, 79}, {68, 71, 76, 80}};

void chase(Track &dry, Track &send) {
    for (int bar = 0; bar < 16; bar++) {
        int step = bar < 4 ? 0 : (bar - 4) % 4;
        if (bar == 15)
            step = 3;  // hold on E, the chord that wants to land
        double root = CHASE_ROOTS[step];

        // Bass: driving eighths, the filter opening as the chase goes on.
        double cutoff = 220 + 60 * bar + (bar >= 12 ? 150 * (bar - 11) : 0);
        for (int e = 0; e < 8; e++) {
            double note = root - 12 + (e % 2 ? 12 : 0);
            double level = bar < 2 ? 0.16 + 0.08 * bar : 0.3;
            bass(dry, chase_time(bar, e * 0.5), BEAT * 0.42, note, level, cutoff);
        }

        // A dark pad under everything.
        chord(dry, send, chase_time(bar), BAR * 0.98, CHASE_CHORDS[step], bar < 4 ? 0.12 : 0.1, 900 + 40 * bar,
              bar == 0 ? 1.5 : 0.2, 0.3, 100 + bar);

        // Drums: ticking hats first, then the kick, then the backbeat.
        for (int s = 0; s < 16; s++) {
            double accent = s % 4 == 2 ? 1.0 : 0.55;
            hat(dry, chase_time(bar, s * 0.25), 0.1 * accent * std::min(1.0, 0.4 + bar * 0.15), 0.025,
                s % 2 ? 0.35 : -0.25, 1000 + bar * 16 + s);
        }
        if (bar >= 2)
            for (int b = 0; b < 4; b++)
                kick(dry, chase_time(bar, b), 0.55);
        if (bar >= 4 && bar < 15)
            for (int b : {1, 3})
                snare(dry, send, chase_time(bar, b), 0.32, 2000 + bar * 4 + b);

        // Arpeggios from bar 8, brighter every bar.
        if (bar >= 8)
            for (int s = 0; s < 16; s++) {
                const std::vector<double> &arp = CHASE_ARPS[step];
                double note = arp[s % 4] + (bar >= 12 && s >= 8 ? 12 : 0);
                pluck(dry, send, chase_time(bar, s * 0.25), note, 0.1, s % 2 ? 0.4 : -0.4, 1800 + 250 * (bar - 8));
            }
    }

    // The last four bars: a lead line over the arpeggios, a riser, a siren
    // and a snare roll that speeds up into the hit.
    const struct {
        double bar, beat, length, note;
    } line[] = {{12, 0, 1.5, 76}, {12, 1.5, 0.5, 74}, {12, 2, 2, 72},  {13, 0, 1.5, 77}, {13, 1.5, 0.5, 76},
                {13, 2, 2, 72},   {14, 0, 1.5, 74}, {14, 1.5, 0.5, 76}, {14, 2, 2, 79}, {15, 0, 4, 80}};
    for (const auto &n : line)
        lead(dry, send, chase_time(n.bar, n.beat), n.length * BEAT * 0.95, n.note, 0.09, 0.1);
    riser(dry, chase_time(12), 4 * BAR, 250, 9000, 0.2, 3000);
    glide(dry, send, chase_time(15), BAR, 52, 76, 0.07);
    for (int s = 0; s < 24; s++) {
        double beat = s < 8 ? s * 0.25 : 2 + (s - 8) * 0.125;
        snare(dry, send, chase_time(15, beat), 0.1 + 0.2 * s / 24.0, 4000 + s);
    }
    for (int b = 0; b < 4; b++)
        kick(dry, chase_time(15, b), 0.55);
}

void impact_and_break(Track &dry, Track &send) {
    // The hit, then a smouldering drone while the fire burns out.
    crash(dry, send, IMPACT, 0.45, 0.9, 5000);
    boom(dry, IMPACT, 3.5, 0.5, 5001);
    chord(dry, send, IMPACT, 0.3, {33, 45, 52, 57, 60, 64}, 0.35, 1400, 0.005, 0.9, 5002);
    chord(dry, send, IMPACT + 0.8, FINALE - IMPACT - 1.2, {33, 40, 45}, 0.18, 260, 1.2, 0.5, 5003);
    // A swelling, brightening A major that opens straight into the finale.
    riser(dry, FINALE - 2.2, 2.2, 400, 7000, 0.3, 5004);
    chord(dry, send, FINALE - 2.0, 1.95, {57, 61, 64, 69}, 0.12, 1800, 1.9, 0.05, 5005);
}

void finale(Track &dry, Track &send) {
    // A major: A E F#m D | A E D E | D E | A
    const std::vector<std::vector<double>> chords = {
        {57, 61, 64, 69}, {56, 59, 64, 68}, {57, 61, 66, 69}, {57, 62, 66, 69}, {57, 61, 64, 69},
        {56, 59, 64, 68}, {57, 62, 66, 69}, {56, 59, 64, 68}, {57, 62, 66, 69}, {56, 59, 64, 71}};
    const double roots[] = {45, 40, 42, 38, 45, 40, 38, 40, 38, 40};
    for (int bar = 0; bar < 10; bar++) {
        chord(dry, send, finale_time(bar), BAR * 0.97, chords[bar], 0.16, 2400, 0.04, 0.25, 6000 + bar);
        for (int h = 0; h < 4; h++)
            bass(dry, finale_time(bar, h), BEAT * 0.85, roots[bar] - 12 + (h == 3 ? 12 : 0), 0.3, 700);
        for (int b = 0; b < 4; b++) {
            if (b % 2 == 0)
                kick(dry, finale_time(bar, b), 0.6);
            else
                snare(dry, send, finale_time(bar, b), 0.38, 7000 + bar * 4 + b);
        }
        for (int e = 0; e < 8; e++)
            hat(dry, finale_time(bar, e * 0.5), e % 2 ? 0.07 : 0.12, e % 2 ? 0.06 : 0.025, 0.3, 8000 + bar * 8 + e);
        if (bar % 4 == 0)
            crash(dry, send, finale_time(bar), 0.3, 0.7, 9000 + bar);
    }
    // The last bar's fill.
    for (int s = 0; s < 8; s++)
        snare(dry, send, finale_time(9, 2 + s * 0.25), 0.2 + 0.03 * s, 9500 + s);

    // The fanfare.
    const struct {
        double bar, beat, length, note;
    } tune[] = {{0, 0, 1.5, 76}, {0, 1.5, 0.5, 78}, {0, 2, 2, 81},   {1, 0, 1.5, 80}, {1, 1.5, 0.5, 78},
                {1, 2, 2, 76},   {2, 0, 1, 73},     {2, 1, 1, 76},   {2, 2, 1.5, 78}, {2, 3.5, 0.5, 76},
                {3, 0, 3, 74},   {3, 3, 0.5, 76},   {3, 3.5, 0.5, 78}, {4, 0, 1.5, 81}, {4, 1.5, 0.5, 80},
                {4, 2, 2, 81},   {5, 0, 1, 83},     {5, 1, 1, 80},   {5, 2, 2, 76},   {6, 0, 1.5, 78},
                {6, 1.5, 0.5, 81}, {6, 2, 2, 86},   {7, 0, 4, 83},   {8, 0, 1, 81},   {8, 1, 1, 78},
                {8, 2, 2, 74},   {9, 0, 1, 76},     {9, 1, 1, 80},   {9, 2, 1, 83},   {9, 3, 1, 85}};
    for (const auto &n : tune) {
        lead(dry, send, finale_time(n.bar, n.beat), n.length * BEAT * 0.92, n.note, 0.12, -0.1);
        lead(dry, send, finale_time(n.bar, n.beat), n.length * BEAT * 0.92, n.note - 12, 0.06, 0.2);
    }

    // The last chord, held to the end.
    double end = finale_time(10);
    double hold = MUSIC_LENGTH - end - 0.6;
    chord(dry, send, end, hold, {45, 57, 61, 64, 69, 73}, 0.2, 2600, 0.03, 0.5, 9900);
    lead(dry, send, end, hold, 81, 0.12, -0.1);
    bass(dry, end, hold, 33, 0.32, 500);
    kick(dry, end, 0.7);
    crash(dry, send, end, 0.45, 1.2, 9901);
    boom(dry, end, 2.2, 0.25, 9902);
}

bool music(const std::string &dir) {
    Track dry(MUSIC_LENGTH), send(MUSIC_LENGTH);
    chase(dry, send);
    impact_and_break(dry, send);
    finale(dry, send);
    Reverb room(0.84, 0.25);
    room.process(send, dry, 1.0);
    dry.fade_out(0.4);
    double p = dry.peak();
    if (p > 0)
        dry.gain(1.0 / p);
    dry.soft_clip(0.6);
    p = dry.peak();
    if (p > 0)
        dry.gain(0.86 / p);
    return write_ogg(dir + "/DEMOBIISI.ogg", dry, 0.4f, 0x6E756B31);
}

// ---------------------------------------------------------------- effects

// The impact: a crack, a roar of noise closing down, and a long low rumble
// with debris pattering down.
bool explosion(const std::string &dir) {
    const double length = 3.0;
    Track t(length);
    Noise nl(71), nr(72), rumble(73), debris(74);
    Svf body_l, body_r, low, grit;
    for (size_t i = 0; i < t.frames(); i++) {
        double s = i / RATE;
        double crack = std::exp(-s / 0.025);
        double cutoff = 300 + 4500 * std::exp(-s / 0.35);
        double l = nl.next(), r = nr.next();
        double roar = std::exp(-s / 0.7);
        double bl = body_l.run(l, cutoff, 0.8).low * roar + l * crack;
        double br = body_r.run(r, cutoff, 0.8).low * roar + r * crack;
        double rum = low.run(rumble.next(), 110, 0.9).low * 4 * std::exp(-s / 1.3) * std::min(1.0, s / 0.02);
        double tone = std::sin(TAU * (28 * s + 30 * 0.5 * (1 - std::exp(-s / 0.5)))) * std::exp(-s / 0.9) * 0.6;
        double pat = debris.next();
        double click = std::abs(pat) > 0.9995 ? pat * std::exp(-s / 1.5) * 3 : 0;
        double g = grit.run(click, 2500, 2).band;
        t.add_stereo(i, bl + rum + tone + g, br + rum + tone - g * 0.7);
    }
    t.fade_out(0.3);
    t.gain(0.38 / t.peak());  // the crack overshoots a little once encoded
    return write_ogg(dir + "/explosion.ogg", t, 0.4f, 0x6E756B32);
}

// A rocket taking off: ignition, a roar whose band climbs as it rises, a
// whistle on top, and the whole thing drifting off to the right.
bool rokket(const std::string &dir) {
    const double length = 4.2;
    Track t(length);
    Noise nl(81), nr(82), crackle(83);
    Svf fl, fr, rumble_l, pop;
    Saw whistle(0.25);
    Svf whistle_filter;
    for (size_t i = 0; i < t.frames(); i++) {
        double s = i / RATE, x = s / length;
        double band = 220 * std::pow(12.0, std::min(1.0, s / 3.6));
        double env = std::min(1.0, s / 0.25) * (s < 2.4 ? 1 : std::exp(-(s - 2.4) / 0.6));
        double ignition = std::exp(-s / 0.12) * 1.5;
        double l = nl.next(), r = nr.next();
        double roar_l = fl.run(l, band, 1.3).band * 2.2 * env, roar_r = fr.run(r, band * 1.04, 1.3).band * 2.2 * env;
        double rumble = rumble_l.run((l + r) * 0.5, 140, 0.8).low * 3 * std::exp(-s / 1.2);
        double c = crackle.next();
        double popping = pop.run(std::abs(c) > 0.997 ? c * 2 : 0, 1800, 1.5).band * env;
        double tone_hz = 420 * std::pow(4.0, std::min(1.0, s / 3.2));
        double w = whistle_filter.run(whistle.next(tone_hz * (1 + 0.004 * std::sin(TAU * 7 * s))), tone_hz * 2, 0.9).low *
                   0.12 * env;
        double mono = rumble + ignition * l * 0.3;
        double pan = -0.2 + 0.9 * x;
        double gl = std::sqrt(0.5 * (1 - pan)), gr = std::sqrt(0.5 * (1 + pan));
        t.add_stereo(i, (roar_l + w + popping) * gl * 1.4 + mono, (roar_r + w - popping) * gr * 1.4 + mono);
    }
    t.fade_out(0.4);
    t.gain(0.42 / t.peak());
    return write_ogg(dir + "/rokket.ogg", t, 0.4f, 0x6E756B33);
}

}  // namespace

bool make_sounds(const std::string &dir) {
    bool (*const makers[])(const std::string &) = {music, explosion, rokket};
    const char *names[] = {"DEMOBIISI.ogg", "explosion.ogg", "rokket.ogg"};
    for (int i = 0; i < 3; i++)
        if (!makers[i](dir)) {
            std::fprintf(stderr, "nukechase_assets: couldn't write %s/%s\n", dir.c_str(), names[i]);
            return false;
        }
    return true;
}

/*
 * Holds the sample-level building blocks behind the demo's sounds: oscillators and a filter that
 * keep their own state from call to call, stereo Track buffers that are mixed, levelled and faded
 * in place, a comb and allpass reverb, and an Ogg Vorbis writer. Sounds are added into a Track, a
 * send track is run through Reverb::process into the dry one, and the result is levelled before
 * write_ogg encodes it. Because Saw and Svf carry phase and filter memory, sharing one instance
 * between notes carries that state across them.
 */
#include "synth.h"

#include <algorithm>
#include <cstdio>

#include <vorbis/vorbisenc.h>

// Equal temperament with note 69 at 440 Hz: note 57 gives 440 * 2^-1 = 220 Hz.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

Track::Track(double seconds) : left(frame_at(seconds)), right(left.size()) {}

void Track::mix_in(const Track &other, double k) {
    // Only the frames both tracks have are mixed; the rest of a longer `other` is dropped.
    size_t n = std::min(frames(), other.frames());
    for (size_t i = 0; i < n; i++) {
        left[i] += other.left[i] * k;
        right[i] += other.right[i] * k;
    }
}

double Track::peak() const {
    // Starts at 0, so a silent track peaks at 0, which is why callers test p > 0 before dividing
    // by it.
    double p = 0;
    for (size_t i = 0; i < frames(); i++)
        p = std::max({p, std::abs(left[i]), std::abs(right[i])});
    return p;
}

void Track::gain(double k) {
    for (size_t i = 0; i < frames(); i++) {
        left[i] *= k;
        right[i] *= k;
    }
}

// Knee 0.6, v 1.0: room 0.4, over 1, bent 0.6 + 0.4 * tanh(1) ≈ 0.905; tanh stays below 1, so
// output never reaches magnitude 1.
static double soft(double v, double knee) {
    double a = std::abs(v);
    if (a <= knee)
        return v;
    // Above the knee the curve bends over smoothly towards knee + (1 - knee).
    double room = 1 - knee;
    double over = (a - knee) / room;
    double bent = knee + room * std::tanh(over);
    return v < 0 ? -bent : bent;
}

void Track::soft_clip(double knee) {
    for (size_t i = 0; i < frames(); i++) {
        left[i] = soft(left[i], knee);
        right[i] = soft(right[i], knee);
    }
}

void Track::fade_out(double seconds) {
    // Clamped so a fade longer than the track covers it all instead of running off the front.
    size_t n = std::min(frames(), frame_at(seconds));
    for (size_t k = 0; k < n; k++) {
        size_t i = frames() - 1 - k;
        // k counts back from the last frame, so the last frame gets gain 0 and gain rises linearly
        // towards the fade's start.
        double g = static_cast<double>(k) / n;
        left[i] *= g;
        right[i] *= g;
    }
}

// Polynomial correction for the saw's wrap, applied within one phase step `dt` on either side of
// it; elsewhere it is 0.
static double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double Saw::next(double hz) {
    double dt = hz / RATE;
    double v = 2 * phase - 1 - blep(phase, dt);
    phase += dt;
    // floor keeps phase in [0, 1) even when dt is 1 or more.
    phase -= std::floor(phase);
    return v;
}

Svf::Out Svf::run(double in, double cutoff_hz, double q) {
    // Keeps the tan below its pole at half the sample rate and away from zero cutoff.
    cutoff_hz = std::clamp(cutoff_hz, 10.0, RATE * 0.45);
    double g = std::tan(TAU / 2 * cutoff_hz / RATE);
    double k = 1 / q;
    double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    double v3 = in - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    // v2 is the low-pass, v1 the band-pass and the remainder the high-pass.
    return {v2, v1, in - k * v1 - v2};
}

Reverb::Reverb(double room, double damp_) : feedback(room), damp(damp_) {
    const size_t comb_lengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t allpass_lengths[] = {556, 441, 341, 225};
    for (int side = 0; side < 2; side++) {
        // The right side's lines are 23 samples longer, so the two channels' tails differ.
        size_t spread = side ? 23 : 0;
        for (size_t n : comb_lengths)
            combs[side].push_back({std::vector<double>(n + spread), 0, 0});
        for (size_t n : allpass_lengths)
            allpasses[side].push_back({std::vector<double>(n + spread), 0});
    }
}

void Reverb::process(const Track &in, Track &out, double wet) {
    for (size_t i = 0; i < in.frames(); i++) {
        // Both channels are summed to mono and scaled down heavily, since eight feeding-back combs
        // pile up.
        double input = (in.left[i] + in.right[i]) * 0.015;
        for (int side = 0; side < 2; side++) {
            double sum = 0;
            for (Comb &c : combs[side]) {
                double y = c.buffer[c.pos];
                // One-pole low-pass in each comb's loop: larger `damp` dulls the tail faster.
                c.store = y * (1 - damp) + c.store * damp;
                c.buffer[c.pos] = input + c.store * feedback;
                c.pos = (c.pos + 1) % c.buffer.size();
                sum += y;
            }
            for (Allpass &a : allpasses[side]) {
                double b = a.buffer[a.pos];
                double y = b - sum;
                a.buffer[a.pos] = sum + b * 0.5;
                a.pos = (a.pos + 1) % a.buffer.size();
                sum = y;
            }
            (side ? out.right : out.left)[i] += sum * wet;
        }
    }
}

bool write_ogg(const std::string &path, const Track &track, float quality, int serial) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, static_cast<long>(RATE), quality) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    bool ok = true;
    auto write_page = [&](const ogg_page &page) {
        ok = ok && std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
    };

    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // The three header packets are flushed onto their own pages before any audio.
    while (ogg_stream_flush(&stream, &page))
        write_page(page);

    const size_t chunk = 4096;
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        size_t n = std::min(chunk, track.frames() - done);
        if (n == 0) {
            // Writing zero frames tells the encoder the input has ended, so it emits its last
            // packets and an end-of-stream page.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; i++) {
                buffer[0][i] = static_cast<float>(track.left[done + i]);
                buffer[1][i] = static_cast<float>(track.right[done + i]);
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    write_page(page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        // Stops after the end-of-input pass even if no end-of-stream page came out; the flush
        // below writes what remains.
        if (n == 0)
            finished = true;
    }
    while (ogg_stream_flush(&stream, &page))
        write_page(page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Fails if any page write fell short or closing the file failed.
    return std::fclose(file) == 0 && ok;
}

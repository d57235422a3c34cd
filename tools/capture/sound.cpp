// The capture's sound: the mix of the mixer model's commands, sample-exact
// on the demo's clock, and the WAV file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "sound.h"

namespace capture {

namespace {

// What one channel plays: its chunk, the sample frame it started at, how many frames it lasts
// (looping past the chunk's end), and its channel volume.
struct Voice {
    const Sound *sound = nullptr;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    int volume = MIX_MAX_VOLUME;
};

}  // namespace

std::vector<Sint16> MixDown(const std::vector<MixCommand> &commands, std::uint64_t begin,
                            std::uint64_t end) {
    // The result holds two Sint16 values per stereo frame, so begin 100 and end 400 give 600
    // values; begin >= end gives an empty result.
    std::vector<Sint16> out(end > begin ? (end - begin) * 2 : 0, 0);
    if (out.empty())
        return out;
    Uint8 *stream = reinterpret_cast<Uint8 *>(out.data());

    int channels = kMixerChannels;
    for (const MixCommand &command : commands)
        channels = std::max(channels, command.channel + 1);
    std::vector<Voice> voices(static_cast<size_t>(channels));

    // Between two commands nothing changes: each channel adds its stretch of
    // sound in turn, so the sums clip after every channel as in the mixer.
    std::uint64_t position = 0;
    auto mix_until = [&](std::uint64_t stop) {
        // The stretch [position, stop) is clipped to the requested window [begin, end).
        std::uint64_t from = std::max(position, begin);
        std::uint64_t to = std::min(stop, end);
        for (const Voice &voice : voices) {
            if (from >= to || !voice.sound || voice.sound->frames() == 0)
                continue;
            // The channel volume times the chunk volume, scaled back to 0..MIX_MAX_VOLUME: 64 and
            // 64 give 32.
            int volume = voice.volume * voice.sound->volume / MIX_MAX_VOLUME;
            std::uint64_t frames = voice.sound->frames();
            std::uint64_t s = std::max(from, voice.start);
            // saturating_add keeps a huge length from wrapping below start.
            std::uint64_t e = std::min(to, saturating_add(voice.start, voice.length));
            while (s < e) {
                std::uint64_t offset = (s - voice.start) % frames;  // a looping chunk starts over
                // n stops at the chunk's end, so a 1000-frame chunk entered at offset 900 mixes
                // 100 frames and then starts again at 0.
                std::uint64_t n = std::min(e - s, frames - offset);
                SDL_MixAudio(stream + (s - begin) * kBytesPerFrame,
                             voice.sound->bytes.data() + offset * kBytesPerFrame,
                             static_cast<Uint32>(n * kBytesPerFrame), volume);
                s += n;
            }
        }
        position = std::max(position, stop);
    };

    for (const MixCommand &command : commands) {
        // A command at or before position takes effect only from position on, so commands are read
        // in sample order.
        if (command.sample > position)
            mix_until(command.sample);
        // A Play on a negative channel is dropped, volume on channel -1 sets every channel, and
        // volume on any other negative channel does nothing.
        if (command.kind == MixCommand::Play) {
            if (command.channel < 0)
                continue;
            Voice &voice = voices[command.channel];
            voice.sound = command.sound.get();
            voice.start = command.sample;
            voice.length = command.length;
        } else if (command.channel == -1) {
            for (Voice &voice : voices)
                voice.volume = command.volume;
        } else if (command.channel >= 0) {
            voices[command.channel].volume = command.volume;
        }
    }
    // The last stretch, after the final command, runs to end.
    mix_until(end);
    return out;
}

// WAV fields are little-endian.
static void put16(std::FILE *file, unsigned value) {
    std::fputc(static_cast<int>(value & 0xFF), file);
    std::fputc(static_cast<int>((value >> 8) & 0xFF), file);
}

static void put32(std::FILE *file, std::uint32_t value) {
    put16(file, value & 0xFFFF);
    put16(file, value >> 16);
}

bool WriteWav(const std::string &path, const std::vector<Sint16> &samples, int *error) {
    int ignored;
    int &why = error ? *error : ignored;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = errno;
        return false;
    }
    // Each Sint16 is two bytes. The 36 counts the bytes after the RIFF size field up to the
    // samples: "WAVE", the 24-byte fmt chunk and the 8-byte data header.
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fputs("RIFF", file);
    put32(file, 36 + data_bytes);
    std::fputs("WAVEfmt ", file);
    put32(file, 16);
    put16(file, 1);  // PCM
    put16(file, 2);  // stereo
    put32(file, kSampleRate);
    put32(file, kSampleRate * kBytesPerFrame);
    put16(file, kBytesPerFrame);
    put16(file, 16);
    std::fputs("data", file);
    put32(file, data_bytes);
    for (Sint16 sample : samples)
        put16(file, static_cast<Uint16>(sample));
    // The first failed write's reason: nothing after it touches errno until
    // the flush, which fails the same way.
    if (std::ferror(file) || std::fflush(file) != 0) {
        // EIO is reported when errno holds no reason.
        why = errno ? errno : EIO;
        std::fclose(file);
        return false;
    }
    // fclose can still fail while writing the last buffered bytes.
    if (std::fclose(file) != 0) {
        why = errno;
        return false;
    }
    return true;
}

}  // namespace capture

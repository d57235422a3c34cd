// SDL_mixer's channels as the demo's play and volume calls would leave
// them, followed on the controlled clock instead of played: which channel a
// play lands on (the first one not playing, for -1), when a channel falls
// silent again, what each volume call changes. The controlled world answers
// the demo's mixer calls from it; the capture mixes its commands.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

// The sound device's format, which the chunks are converted to when they load.
const int kSampleRate = 44100;
const int kBytesPerFrame = 4;  // signed 16-bit stereo
// SDL_mixer's channels after the device opens.
const int kMixerChannels = MIX_CHANNELS;

// A length that never ends (a chunk looping for ever), and sums that stop there.
const std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > kForever - b ? kForever : a + b;
}

// The first sample frame at or after `ms` milliseconds of the demo.
inline std::uint64_t SampleAt(std::uint64_t ms) { return ms * kSampleRate / 1000; }

// A loaded chunk's bytes, copied: signed 16-bit stereo at kSampleRate.
struct Sound {
    std::vector<Uint8> bytes;
    int volume = MIX_MAX_VOLUME;  // the chunk's own volume, as SDL_mixer keeps it
    std::uint64_t frames() const { return bytes.size() / kBytesPerFrame; }
};

// One change to the mixer's channels, at a sample frame of the demo.
struct MixCommand {
    enum Kind { Play, Volume } kind;
    std::uint64_t sample;
    int channel;                          // Play: the channel it took; Volume: the channel, -1 all
    std::shared_ptr<const Sound> sound;   // Play
    std::uint64_t length = 0;             // Play: frames it lasts (looping included)
    int volume = 0;                       // Volume: 0 to 128
};

// Keeps the calls as commands, in order, for a mix of the sound.
class MixerModel {
public:
    explicit MixerModel(int channels = kMixerChannels);

    // Mix_PlayChannelTimed at `sample`: the channel chosen, or -1.
    int play(std::uint64_t sample, int channel, const Mix_Chunk *chunk, int loops, int ticks);
    // Mix_Volume at `sample`: the channel's volume before (the average for -1).
    int volume(std::uint64_t sample, int channel, int volume);

    const std::vector<MixCommand> &commands() const { return commands_; }

private:
    std::shared_ptr<const Sound> sound_of(const Mix_Chunk *chunk);

    std::vector<std::uint64_t> busy_until_;  // sample frame at which each channel falls silent
    std::vector<int> volumes_;
    std::vector<std::pair<const Mix_Chunk *, std::shared_ptr<const Sound>>> sounds_;
    std::vector<MixCommand> commands_;
};

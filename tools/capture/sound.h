// The capture's sound: the mixer model's commands mixed sample-exact on the
// demo's clock, and the WAV file that holds the mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "frame_rate.h"
#include "mixer_model.h"

namespace capture {

// The sound of sample frames [begin, end) as signed 16-bit stereo: each
// channel's playback added, channel by channel, into a silent stream with
// SDL_MixAudio at the channel's volume, so that sums clip at 16 bits the way
// they do in SDL_mixer. Commands must be in the order of their samples.
std::vector<Sint16> MixDown(const std::vector<MixCommand> &commands, std::uint64_t begin,
                            std::uint64_t end);

// Sample frames from the demo's start to `ms` at `rate` samples a second,
// counted as SampleAt counts them at 44.1 kHz.
inline std::uint64_t SampleAtRate(std::uint64_t ms, int rate) {
    return ms * static_cast<std::uint64_t>(rate) / kMsPerSecond;
}

// Writes 44.1 kHz 16-bit stereo samples as a WAV file. False if it can't,
// with the reason (an errno value) in `error` if given.
bool WriteWav(const std::string &path, const std::vector<Sint16> &samples, int *error = nullptr);

}  // namespace capture

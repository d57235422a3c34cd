// nukechase_capture: records the demo, frame by frame on a steady 33 ms
// clock, to a video file with its sound, or to numbered PNG pictures and a
// WAV file.
//
// The demo runs in this process on the controlled clock of World, once to
// learn its mixer calls and once more to hand its frames over. Its sound is
// mixed here, sample-exact, the way SDL_mixer mixes its channels; the real
// mixer makes no sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "mixer_model.h"

namespace capture {

// Every frame of the steady clock lasts 33 ms: 1000/33 frames a second.
const Uint32 kFrameMs = 33;

// The sound of sample frames [begin, end) as signed 16-bit stereo: each
// channel's playback added, channel by channel, into a silent stream with
// SDL_MixAudio at the channel's volume, so that sums clip at 16 bits the way
// they do in SDL_mixer. Commands must be in the order of their samples.
std::vector<Sint16> MixDown(const std::vector<MixCommand> &commands, std::uint64_t begin,
                            std::uint64_t end);

// Writes 44.1 kHz 16-bit stereo samples as a WAV file. False if it can't.
bool WriteWav(const std::string &path, const std::vector<Sint16> &samples);

// The screen's pixels as bytes B, G, R, 0 (ffmpeg's bgr0).
void ToBgr0(SDL_Surface *surface, Uint8 *out);

// The command line.
struct Options {
    std::int64_t from_us = 0;          // frames at or after this time...
    std::int64_t to_us = INT64_MAX;    // ...and before this one
    std::string out;
    bool help = false;
};

// False with a one-line reason in `error` when the arguments make no sense.
bool ParseArgs(int argc, char **argv, Options &options, std::string &error);

// What a run of the demo on the steady clock gives.
struct Run {
    MixerModel mixer;
    int status = 0;            // the program's exit status
    int selected = 0;          // frames inside [from, to)
    Uint32 first_ms = 0;       // time of the first of them
    Uint32 last_flip_ms = 0;   // time of the last frame the demo drew
    std::string error;         // why the capture stopped the run, if it did
};

// Runs the whole program in this process from the working directory, on
// the controlled clock from 0 with steady 33 ms frames and the sound device
// open but silent. `frame` sees every frame whose time lies in [from, to),
// numbered from 0, while `screen` holds it; it may stop the run by
// returning false, with a reason in `error`. `progress` sees every frame.
void RunDemo(const Options &options, Run &run,
             const std::function<bool(int index, Uint32 ms, std::string &error)> &frame,
             const std::function<void(Uint32 ms)> &progress = [](Uint32) {});

extern const char kUsage[];

// The whole program: its exit status.
int Main(int argc, char **argv);

}  // namespace capture

// The video's encoder: ffmpeg, reading the frames as raw bgr0 on its
// standard input and the sound from a WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>
#include <sys/types.h>

#include "command_line.h"
#include "output_plan.h"

namespace capture {

// The screen's pixels as bytes B, G, R, 0 (ffmpeg's bgr0).
void ToBgr0(SDL_Surface *surface, Uint8 *out);

// ffmpeg's command line for w x h frames at the options' frames a second and
// the sound in `wav` (44.1 kHz), resampled to the options' rate and
// `sound_frames` long there, encoded as the plan's kind of video into its
// .part file.
std::vector<std::string> FfmpegArgs(const Plan &plan, const Options &options, const std::string &wav, int w, int h,
                                    std::uint64_t sound_frames);

// A running ffmpeg and the pipe to its standard input.
class Encoder {
public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Starts `args`, its messages going to the file `log`.
    bool start(const std::vector<std::string> &args, const std::string &log, std::string &error);
    // False once ffmpeg has stopped reading, or on an interrupt.
    bool write_all(const Uint8 *data, size_t size);
    // Ends the input and waits: how ffmpeg ended, as waitpid says (0 for
    // exit status 0).
    int finish();

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// Why ffmpeg failed, from how it ended (waitpid's status) and the last
// line of its log.
std::string FfmpegFailure(int status, const std::string &log);

}  // namespace capture

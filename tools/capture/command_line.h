// What the capture is asked to record: the command line.
#pragma once

#include <cstdint>
#include <string>

#include "frame_rate.h"

namespace capture {

// The sound's rate as the demo mixes it, and the rates it may be resampled
// to: those that AAC, FLAC and WAV all take.
inline constexpr int kDemoSampleRate = 44100;
inline constexpr int kSampleRates[] = {32000, 44100, 48000, 88200, 96000};

// What --for-video-site asks for, unless --fps, --scale or --rate say
// otherwise: what the video sites show best and keep from an upload.
inline constexpr FrameRate kVideoSiteRate{60, 1};
inline constexpr int kVideoSiteScale = 2;
inline constexpr int kVideoSiteSampleRate = 48000;

struct Options {
    std::int64_t from_us = 0;          // frames at or after this time...
    std::int64_t to_us = INT64_MAX;    // ...and before this one
    std::string out;
    FrameRate fps = kDemoRate;         // the video's frames a second
    int scale = 1;                     // each pixel a scale x scale block
    int rate = kDemoSampleRate;        // the sound's samples a second
    bool video_site = false;           // H.264 High and AAC-LC for an upload
    bool help = false;
};

// False with a one-line reason in `error` when the arguments make no sense.
bool ParseArgs(int argc, char **argv, Options &options, std::string &error);

// Whether `name` ends with `ending` (written in lower case) whatever the
// case of its letters: "UPLOAD.MP4" names an MP4 as "upload.mp4" does.
bool EndsWithNoCase(const std::string &name, const std::string &ending);

// What --help shows.
extern const char kUsage[];

}  // namespace capture

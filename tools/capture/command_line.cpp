/*
 * Turns the command line into Options, or into a one-line reason for refusing it. ParseArgs walks
 * argv once, hands each dash-led argument to parse_option, and takes any other argument as the one
 * output name. parse_option finds the option's row in kValueOptions, whose read function fills
 * either Options directly (--from, --to) or Said (--fps, --scale, --rate). Only after the whole
 * line is read does ParseArgs fill the rate, scale and sample rate from Said or from the defaults,
 * so --for-video-site changes them wherever it stands on the line.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "upscale.h"

namespace capture {

const char kUsage[] =
    "Usage: nukechase_capture [--from S] [--to S] [--fps N] [--scale K] [--rate R]\n"
    "                         [--for-video-site] OUT\n"
    "Records the nukechase demo, frame by frame on its steady 33 ms clock, with\n"
    "its sound. Run it from the folder that holds data/.\n"
    "\n"
    "  OUT.mp4     H.264 video with AAC sound (ffmpeg)\n"
    "  OUT.webm    VP9 video with Opus sound (ffmpeg)\n"
    "  OUT.mkv     lossless: FFV1 video with FLAC sound (ffmpeg), every pixel kept\n"
    "  OUT/        a folder (one that exists, or a name ending in /): numbered\n"
    "              PNG frames frame_00000.png ... and sound.wav. Without ffmpeg\n"
    "              on PATH, OUT.mp4, OUT.webm and OUT.mkv become the folder OUT/.\n"
    "  --from S    start with the first frame at or after S seconds (default 0)\n"
    "  --to S      stop before S seconds (default: the end of the demo)\n"
    "  --fps N     N frames a second, each showing the demo's frame of its moment:\n"
    "              a whole number or a fraction such as 30000/1001, 1 to 240\n"
    "              (default 1000/33, the demo's own: one frame for each of its)\n"
    "  --scale K   each pixel a K x K block: 1, 2, 3 or 4 (default 1, 800x600)\n"
    "  --rate R    the sound resampled (soxr) to R samples a second: 32000, 44100,\n"
    "              48000, 88200 or 96000 (default 44100, the demo's own); videos only\n"
    "  --for-video-site  an MP4 to upload: 60 frames a second, x2, 48 kHz AAC-LC\n"
    "              at 384 kb/s, H.264 High at CRF 17; --fps, --scale and --rate\n"
    "              change its parts\n"
    "  --help      show this text\n";

// A number of seconds, as --from and --to take it.
static bool parse_seconds(const std::string &option, const char *text, std::int64_t &us, std::string &error) {
    // strtod leaves `end` at the first character it could not read, so a non-empty tail such as
    // "2s" is refused; "nan" and "inf" parse but fail isfinite.
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (!*text || *end || errno || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        error = option + " wants a number of seconds, not '" + text + "'";
        return false;
    }
    // Whole microseconds, rounded to nearest: "1.5" gives 1500000. The 1e9 ceiling keeps this at
    // most 1e15, far inside 64 bits.
    us = std::llround(seconds * 1e6);
    return true;
}

// A whole number, digits only, that must be one of `allowed`.
template <size_t N>
static bool parse_choice(const std::string &text, const int (&allowed)[N], int &value) {
    // Digits only, so a sign, space or decimal point is refused before strtol sees it. Leading
    // zeros still pass: "048000" reads as 48000.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    errno = 0;
    const long number = std::strtol(text.c_str(), nullptr, 10);
    const int *found = std::find(std::begin(allowed), std::end(allowed), number);
    // errno catches a number too long for a long; otherwise the value must equal an entry of
    // `allowed` exactly.
    if (errno || found == std::end(allowed))
        return false;
    value = *found;
    return true;
}

constexpr int kScales[] = {1, 2, 3, 4};
// Ties the --scale choices to the limits upscale.h declares, so the two cannot drift apart
// unnoticed.
static_assert(kScales[0] == kMinScale && kScales[std::size(kScales) - 1] == kMaxScale);

// What was said on the command line, before --for-video-site fills in the rest.
struct Said {
    // Empty while the option has not been given, which lets ParseArgs tell "not said" from "said
    // the default" once the line is read.
    std::optional<FrameRate> fps;
    std::optional<int> scale, rate;
};

// A value that must be one of `kAllowed`, kept in `kSaid` of what was said.
template <const auto &kAllowed, std::optional<int> Said::*kSaid>
static bool read_choice(const char *text, Options &, Said &said, std::string &) {
    int value = 0;
    if (!parse_choice(text, kAllowed, value))
        return false;
    said.*kSaid = value;
    return true;
}

// The options that take a value: their names, what the value is when it is
// missing, and how it is read.
struct ValueOption {
    const char *name;
    const char *wants;   // "--fps wants ..." when the value is missing
    const char *choice;  // ..., and before "not 'VALUE'" when it is wrong
    bool (*read)(const char *text, Options &options, Said &said, std::string &error);
};

// --from and --to have no `choice` because parse_seconds writes its own message. The other rows
// leave the message to parse_option.
const ValueOption kValueOptions[] = {
    {"--from", "a number of seconds", nullptr,
     [](const char *text, Options &options, Said &, std::string &error) {
         return parse_seconds("--from", text, options.from_us, error);
     }},
    {"--to", "a number of seconds", nullptr,
     [](const char *text, Options &options, Said &, std::string &error) {
         return parse_seconds("--to", text, options.to_us, error);
     }},
    {"--fps", "frames a second",
     "frames a second from 1 to 240, a whole number or a fraction such as 30000/1001",
     [](const char *text, Options &, Said &said, std::string &) {
         FrameRate fps;
         if (!ParseFrameRate(text, fps))
             return false;
         said.fps = fps;
         return true;
     }},
    {"--scale", "a factor", "1, 2, 3 or 4", read_choice<kScales, &Said::scale>},
    {"--rate", "samples a second", "32000, 44100, 48000, 88200 or 96000 samples a second",
     read_choice<kSampleRates, &Said::rate>},
};

// An option at argv[i]: --NAME VALUE, --NAME=VALUE or a flag; moves i past a
// separate value.
static bool parse_option(int argc, char **argv, int &i, Options &options, Said &said, std::string &error) {
    const std::string arg = argv[i];
    // The name is the part before any '=': "--fps=60" gives name "--fps", joined, value "60".
    const std::string name = arg.substr(0, arg.find('='));
    const bool joined = name.size() < arg.size();
    if (name == "--for-video-site") {
        if (joined) {
            error = "--for-video-site takes no value, not '" + arg.substr(name.size() + 1) + "'";
            return false;
        }
        options.video_site = true;
        return true;
    }
    const ValueOption *option = nullptr;
    for (const ValueOption &o : kValueOptions)
        if (name == o.name)
            option = &o;
    if (!option) {
        error = "unknown option '" + arg + "' (try --help)";
        return false;
    }
    // A separate value is taken whatever it looks like. "--from -1" reads "-1" as the value, and
    // parse_seconds then refuses it rather than treating it as an option.
    const char *value;
    if (joined) {
        value = argv[i] + name.size() + 1;
    } else if (i + 1 < argc) {
        // Advances the caller's i, so the value is not read again as an argument.
        value = argv[++i];
    } else {
        error = name + " wants " + option->wants;
        return false;
    }
    if (option->read(value, options, said, error))
        return true;
    if (option->choice)
        error = name + " wants " + option->choice + ", not '" + value + "'";
    return false;
}

bool EndsWithNoCase(const std::string &name, const std::string &ending) {
    if (name.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); i++)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i])
            return false;
    return true;
}

bool ParseArgs(int argc, char **argv, Options &options, std::string &error) {
    options = Options{};
    Said said;
    bool only_names = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // --help wins over anything after it, but an option that failed earlier on the line has
        // already returned false.
        if (!only_names && (arg == "--help" || arg == "-h")) {
            options.help = true;
            return true;
        }
        // After "--" every argument is a name, so an output called "-x" can be given. A lone "-"
        // is taken as a name even before "--".
        if (!only_names && arg == "--") {
            only_names = true;
            continue;
        }
        if (!only_names && arg.size() > 1 && arg[0] == '-') {
            if (!parse_option(argc, argv, i, options, said, error))
                return false;
            continue;
        }
        if (!options.out.empty()) {
            error = "one output only, not both '" + options.out + "' and '" + arg + "'";
            return false;
        }
        if (arg.empty()) {
            error = "the output name is empty";
            return false;
        }
        options.out = arg;
    }
    if (options.out.empty()) {
        error = "no output named (try --help)";
        return false;
    }
    // to_us defaults to INT64_MAX, so this fails only when both are given. "--from 5 --to 5" is
    // refused, because the range is empty.
    if (options.from_us >= options.to_us) {
        error = "--from must come before --to";
        return false;
    }
    if (options.video_site && !EndsWithNoCase(options.out, ".mp4")) {
        error = "--for-video-site makes an MP4 file: name one ending in .mp4, not '" + options.out + "'";
        return false;
    }
    // Said wins over the --for-video-site defaults. "--fps 30 --for-video-site" gives 30 frames a
    // second, scale 2 and 48000 Hz.
    options.fps = said.fps.value_or(options.video_site ? kVideoSiteRate : kDemoRate);
    options.scale = said.scale.value_or(options.video_site ? kVideoSiteScale : 1);
    options.rate = said.rate.value_or(options.video_site ? kVideoSiteSampleRate : kDemoSampleRate);
    return true;
}

}  // namespace capture

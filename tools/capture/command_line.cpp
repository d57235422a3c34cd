#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace capture {

const char kUsage[] =
    "Usage: nukechase_capture [--from S] [--to S] OUT\n"
    "Records the nukechase demo, frame by frame at 1000/33 frames a second, with\n"
    "its sound. Run it from the folder that holds data/.\n"
    "\n"
    "  OUT.mp4     H.264 video with AAC sound (ffmpeg)\n"
    "  OUT.webm    VP9 video with Opus sound (ffmpeg)\n"
    "  OUT/        a folder (one that exists, or a name ending in /): numbered\n"
    "              PNG frames frame_00000.png ... and sound.wav. Without ffmpeg\n"
    "              on PATH, OUT.mp4 and OUT.webm become the folder OUT/.\n"
    "  --from S    start with the first frame at or after S seconds (default 0)\n"
    "  --to S      stop before S seconds (default: the end of the demo)\n"
    "  --help      show this text\n";

static bool parse_seconds(const char *option, const char *text, std::int64_t &us, std::string &error) {
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (!*text || *end || errno || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        error = std::string(option) + " wants a number of seconds, not '" + text + "'";
        return false;
    }
    us = std::llround(seconds * 1e6);
    return true;
}

// --from S, --from=S, --to S or --to=S at argv[i]; moves i past a separate value.
static bool parse_time_option(int argc, char **argv, int &i, Options &options, std::string &error) {
    const std::string arg = argv[i];
    const std::string name = arg.substr(0, arg.find('='));
    if (name != "--from" && name != "--to") {
        error = "unknown option '" + arg + "' (try --help)";
        return false;
    }
    const char *value;
    if (name.size() < arg.size()) {
        value = argv[i] + name.size() + 1;
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        error = name + " wants a number of seconds";
        return false;
    }
    return parse_seconds(name.c_str(), value, name == "--from" ? options.from_us : options.to_us, error);
}

bool ParseArgs(int argc, char **argv, Options &options, std::string &error) {
    options = Options{};
    bool only_names = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (!only_names && (arg == "--help" || arg == "-h")) {
            options.help = true;
            return true;
        }
        if (!only_names && arg == "--") {
            only_names = true;
            continue;
        }
        if (!only_names && arg.size() > 1 && arg[0] == '-') {
            if (!parse_time_option(argc, argv, i, options, error))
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
    if (options.from_us >= options.to_us) {
        error = "--from must come before --to";
        return false;
    }
    return true;
}

}  // namespace capture

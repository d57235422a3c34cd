// What the capture is asked to record: the command line.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

struct Options {
    std::int64_t from_us = 0;          // frames at or after this time...
    std::int64_t to_us = INT64_MAX;    // ...and before this one
    std::string out;
    bool help = false;
};

// False with a one-line reason in `error` when the arguments make no sense.
bool ParseArgs(int argc, char **argv, Options &options, std::string &error);

// What --help shows.
extern const char kUsage[];

}  // namespace capture

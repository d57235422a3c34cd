/*
 * Writes a status line to standard error that starts with a carriage return, so each shown line
 * overwrites the previous one; end() moves on past it.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "capture.h"

namespace capture {

const auto kProgressInterval = std::chrono::milliseconds(100);

void Progress::show(const std::string &text, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < kProgressInterval)
        return;
    last_ = now;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "  %.1f s", elapsed());
    std::string line = std::string(kName) + ": " + text + seconds;
    // shown_ keeps the unpadded width, so a 40-character line after a 45-character one is padded
    // with 5 spaces.
    size_t width = line.size();
    line.resize(std::max(width, shown_), ' ');  // covers what the last line showed
    shown_ = width;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    open_ = true;
}

void Progress::end() {
    if (open_)
        std::fputc('\n', stderr);
    open_ = false;
}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace capture

// The capture's progress: one line on standard error, rewritten in place.
#pragma once

#include <chrono>
#include <string>

namespace capture {

class Progress {
public:
    Progress() : start_(std::chrono::steady_clock::now()) {}

    // Shows `text` and the seconds since the start; at most ten times a
    // second unless `force`d.
    void show(const std::string &text, bool force = false);
    // Ends the line, if one is showing.
    void end();
    // Seconds since the start.
    double elapsed() const;

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    size_t shown_ = 0;
    bool open_ = false;
};

}  // namespace capture

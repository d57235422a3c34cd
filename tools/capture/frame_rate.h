// The video's frame rate, and which of the demo's steady 33 ms frames each
// frame of the video shows. Times are fractions of whole numbers, so that
// no rounding error ever decides a frame.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// Every frame of the demo's steady clock lasts 33 ms.
inline constexpr std::int64_t kDemoFrameMs = 33;
inline constexpr std::int64_t kMsPerSecond = 1000;

// Frames a second as the fraction num/den, in lowest terms.
struct FrameRate {
    std::int64_t num = kMsPerSecond, den = kDemoFrameMs;
    bool operator==(const FrameRate &) const = default;
    // "60" for a whole number, "1000/33" for a fraction (as ffmpeg takes it).
    std::string text() const;
};

// The demo's own rate: one frame of the video for each frame of the demo.
inline constexpr FrameRate kDemoRate{kMsPerSecond, kDemoFrameMs};

// The rates a video may have, in frames a second.
inline constexpr std::int64_t kMinFps = 1, kMaxFps = 240;

// "60", or a fraction such as "30000/1001", between kMinFps and kMaxFps.
// False when `text` is neither.
bool ParseFrameRate(const std::string &text, FrameRate &rate);

// The video's frame k lies at k / rate seconds from the clip's first frame
// and shows the demo frame whose moment is the last at or before it.
std::int64_t DemoFrameAt(std::int64_t k, FrameRate rate);

// The first frame of the video that shows demo frame `i` or a later one:
// demo frame i shows in the video's frames [FirstShowing(i), FirstShowing(i + 1)),
// none when the video's rate is below the demo's and passes it over.
std::int64_t FirstShowing(std::int64_t i, FrameRate rate);

// How many frames the video of `demo_frames` frames has: those that lie
// before the clip's end, so that it lasts as long as the demo's frames.
inline std::int64_t VideoFrames(std::int64_t demo_frames, FrameRate rate) {
    return FirstShowing(demo_frames, rate);
}

}  // namespace capture

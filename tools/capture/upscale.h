// A frame made larger by a whole factor, nearest neighbour: every pixel
// becomes a k x k block of itself, so the picture stays as sharp as the
// demo drew it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capture {

// The factors a capture may be made larger by.
inline constexpr int kMinScale = 1, kMaxScale = 4;

// `in` is w x h pixels of `bytes` bytes each, row after row; `out` gets
// (w * k) x (h * k) of them.
void Upscale(const std::uint8_t *in, int w, int h, int bytes, int k, std::uint8_t *out);

}  // namespace capture

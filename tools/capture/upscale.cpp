#include "upscale.h"

#include <cstring>

namespace capture {

// One row widened k times; BYTES fixed where it can be, so that a pixel's
// copy is one move rather than a call.
template <int BYTES>
static void widen(const std::uint8_t *src, int w, int bytes, int k, std::uint8_t *dst) {
    const int size = BYTES ? BYTES : bytes;
    for (int x = 0; x < w; x++, src += size)
        for (int i = 0; i < k; i++, dst += size)
            std::memcpy(dst, src, BYTES ? BYTES : size);
}

void Upscale(const std::uint8_t *in, int w, int h, int bytes, int k, std::uint8_t *out) {
    const size_t in_row = static_cast<size_t>(w) * bytes, out_row = in_row * k;
    for (int y = 0; y < h; y++) {
        const std::uint8_t *src = in + y * in_row;
        std::uint8_t *first = out + static_cast<size_t>(y) * k * out_row;
        if (bytes == 4)
            widen<4>(src, w, bytes, k, first);
        else if (bytes == 3)
            widen<3>(src, w, bytes, k, first);
        else
            widen<0>(src, w, bytes, k, first);
        // The block's other rows are copies of the first.
        for (int i = 1; i < k; i++)
            std::memcpy(first + i * out_row, first, out_row);
    }
}

}  // namespace capture

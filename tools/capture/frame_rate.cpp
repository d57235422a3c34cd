#include "frame_rate.h"

#include <cctype>
#include <numeric>

namespace capture {

// Enough for any rate worth asking for (30000/1001, 1000/33), small enough
// that a whole demo's frame times multiplied by it stay far inside 64 bits.
const std::int64_t kMaxRateTerm = 1'000'000;

std::string FrameRate::text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

// A whole number of at most kMaxRateTerm, digits only.
static bool parse_term(const std::string &text, std::int64_t &value) {
    if (text.empty() || text.size() > std::to_string(kMaxRateTerm).size())
        return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMaxRateTerm;
}

bool ParseFrameRate(const std::string &text, FrameRate &rate) {
    const size_t slash = text.find('/');
    std::int64_t num = 0, den = 1;
    if (!parse_term(text.substr(0, slash), num))
        return false;
    if (slash != std::string::npos && !parse_term(text.substr(slash + 1), den))
        return false;
    if (num < kMinFps * den || num > kMaxFps * den)
        return false;
    const std::int64_t common = std::gcd(num, den);
    rate = {num / common, den / common};
    return true;
}

// Frame k at k * den / num s, demo frame i at i * 33 / 1000 s: the last i
// with i * 33 * num <= k * den * 1000.
std::int64_t DemoFrameAt(std::int64_t k, FrameRate rate) {
    return k * rate.den * kMsPerSecond / (rate.num * kDemoFrameMs);
}

// The least k with k * den * 1000 >= i * 33 * num.
std::int64_t FirstShowing(std::int64_t i, FrameRate rate) {
    const std::int64_t step = rate.den * kMsPerSecond;
    return (i * kDemoFrameMs * rate.num + step - 1) / step;
}

}  // namespace capture

#include "pattern.h"

#include <climits>
#include <cmath>
#include <cstdint>

void pattern_row_extended(int r, int p, float column_scale, float row_shift,
                          Sint32 t[PATTERN_COLUMNS]) {
    const ext shift = ext(r) + ext(row_shift);
    for (int j = 1; j < PATTERN_COLUMNS; j++) {
        t[j] = trunc32(ext(2 * (j - 1) + p) * ext(column_scale) * shift);
    }
}

namespace {

// A float as an integer times a power of two: f = m * 2^e, |m| < 2^24.
struct Scaled {
    int64_t m;
    int e;
};

Scaled scaled(float f) {
    int e = 0;
    const float fraction = std::frexp(f, &e);  // 0.5 <= |fraction| < 1, or 0
    return {static_cast<int64_t>(std::ldexp(fraction, 24)), e - 24};
}

int bit_length(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

// Why this is exact: c * column_scale is at most 10 + 24 bits and r +
// row_shift, scaled to an integer N, at most 64 bits; when the two lengths
// add up to no more than 63, their product is an integer of at most 63 bits,
// which extended precision (64-bit significand) holds without rounding. So
// the extended-precision value is c * K * 2^-s exactly, with K = Mc * N, and
// truncating it toward zero is an integer shift of the magnitude.
void pattern_row(int r, int p, float column_scale, float row_shift, Sint32 t[PATTERN_COLUMNS]) {
    const Scaled cs = scaled(column_scale);
    const Scaled rs = scaled(row_shift);
    const int LARGEST_COLUMN = 797;

    // r + row_shift = N * 2^F, F = min(rs.e, 0).
    const int F = rs.e < 0 ? rs.e : 0;
    if (-F > 40 || rs.e - F > 30) {
        pattern_row_extended(r, p, column_scale, row_shift, t);
        return;
    }
    const int64_t N = (static_cast<int64_t>(r) << -F) + (rs.m << (rs.e - F));
    if (bit_length(magnitude(cs.m) * LARGEST_COLUMN) + bit_length(magnitude(N)) > 63) {
        pattern_row_extended(r, p, column_scale, row_shift, t);
        return;
    }
    const int64_t K = cs.m * N;
    const int s = -(cs.e + F);  // at least 23: |column_scale| <= 1 puts cs.e at -23 or below
    if (s >= 63) {
        for (int j = 1; j < PATTERN_COLUMNS; j++)
            t[j] = 0;
        return;
    }
    // Division by 2^s toward zero: a negative P is raised by 2^s - 1 first.
    const int64_t round_up = (int64_t(1) << s) - 1;
    for (int j = 1; j < PATTERN_COLUMNS; j++) {
        const int64_t P = (2 * (j - 1) + p) * K;
        const int64_t q = (P + ((P >> 63) & round_up)) >> s;
        t[j] = q >= INT_MIN && q <= INT_MAX ? static_cast<Sint32>(q) : INT_MIN;
    }
}

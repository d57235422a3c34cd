// The demo's arithmetic type, `ext`: extended precision with a 64-bit
// significand, rounded to nearest (ties to even) after every operation.
//
// Where positions are truncated to whole pixels, the last bits decide: the
// nuke stands at x 788 at 23.010 s because 800 - 10 * 1.1 is a hair under 789
// with a 64-bit significand, and the monster's x at 3.125 s is 29 with it but
// 30 with a 113-bit one. So the frames are the same on every CPU only if
// every CPU computes with the same 64-bit significand.
//
// On x86 that is `long double` (the x87 format) and costs nothing. Elsewhere
// (arm64, WebAssembly: long double is IEEE binary128 there) it is
// `soft_extended`, which gives the x87's results bit for bit for the
// operations the demo uses: exact conversion from integers, float and double;
// + - * /; comparisons; rounding to double and to float; truncation toward
// zero to a signed integer. The values the demo computes stay far inside the
// range of a double, so it has no infinities, NaNs or subnormal numbers.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>

class soft_extended {
public:
    // The value is (-1)^negative * significand * 2^exponent; the significand
    // has its top bit set, or is 0 for zero.
    uint64_t significand = 0;
    int32_t exponent = 0;
    bool negative = false;

    constexpr soft_extended() = default;

    template <std::integral T>
    explicit soft_extended(T value) {
        if constexpr (std::is_signed_v<T>) {
            negative = value < 0;
            uint64_t magnitude = static_cast<uint64_t>(static_cast<int64_t>(value));
            set(negative ? 0 - magnitude : magnitude, 0);
        } else {
            set(static_cast<uint64_t>(value), 0);
        }
    }

    explicit soft_extended(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        negative = bits >> 63;
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
        if (biased == 0)
            set(fraction, -1074);  // zero, or a subnormal double
        else
            set(fraction | (uint64_t(1) << 52), biased - 1075);
    }

    explicit soft_extended(float value) : soft_extended(static_cast<double>(value)) {}

    // Rounded once, to nearest with ties to even, as the x87 stores a double.
    explicit operator double() const { return std::ldexp(static_cast<double>(rounded_to(53)), exponent + 11) * sign(); }
    explicit operator float() const {
        return std::ldexp(static_cast<float>(rounded_to(24)), exponent + 40) * static_cast<float>(sign());
    }

    // Toward zero, as a C++ conversion does, and only to a signed integer:
    // the demo's positions and times are signed. A conversion to bool or to
    // an unsigned type does not compile here, since with long double it
    // means something else (0.5 is true there; -3.5 is no unsigned value at
    // all), and a formula written on x86 would pass there and differ here.
    // The caller keeps the value in range: anything of 2^63 or more comes
    // out as 0.
    template <std::signed_integral T>
    explicit operator T() const {
        uint64_t magnitude = 0;
        if (exponent > -64 && exponent < 0)
            magnitude = significand >> -exponent;
        else if (exponent == 0)
            magnitude = significand;
        return static_cast<T>(static_cast<int64_t>(negative ? 0 - magnitude : magnitude));
    }

    friend soft_extended operator-(soft_extended a) {
        a.negative = !a.negative;
        return a;
    }

    friend soft_extended operator+(const soft_extended &a, const soft_extended &b) { return add(a, b, b.negative); }
    friend soft_extended operator-(const soft_extended &a, const soft_extended &b) { return add(a, b, !b.negative); }

    friend soft_extended operator*(const soft_extended &a, const soft_extended &b) {
        soft_extended r;
        if (a.significand == 0 || b.significand == 0) {
            r.negative = a.negative != b.negative;
            return r;
        }
        r.round_from(static_cast<unsigned __int128>(a.significand) * b.significand, a.exponent + b.exponent,
                     a.negative != b.negative);
        return r;
    }

    // The quotient of two 64-bit significands taken to 64 bits; the
    // remainder says which way to round. Dividing by zero gives zero: the
    // demo never does.
    friend soft_extended operator/(const soft_extended &a, const soft_extended &b) {
        soft_extended r;
        r.negative = a.negative != b.negative;
        if (a.significand == 0 || b.significand == 0)
            return r;
        const int shift = a.significand >= b.significand ? 63 : 64;
        const unsigned __int128 numerator = static_cast<unsigned __int128>(a.significand) << shift;
        // One 128-bit division; the remainder from it by a multiply, which
        // costs a second division's library call where there is no 128-bit
        // divide instruction (WebAssembly).
        const unsigned __int128 whole = numerator / b.significand;
        uint64_t quotient = static_cast<uint64_t>(whole);
        const unsigned __int128 twice_remainder = (numerator - whole * b.significand) << 1;
        r.exponent = a.exponent - b.exponent - shift;
        if (twice_remainder > b.significand || (twice_remainder == b.significand && (quotient & 1))) {
            if (++quotient == 0) {
                quotient = uint64_t(1) << 63;
                r.exponent++;
            }
        }
        r.significand = quotient;
        return r;
    }

    friend bool operator==(const soft_extended &a, const soft_extended &b) { return compare(a, b) == 0; }
    friend bool operator<(const soft_extended &a, const soft_extended &b) { return compare(a, b) < 0; }
    friend bool operator>(const soft_extended &a, const soft_extended &b) { return compare(a, b) > 0; }
    friend bool operator<=(const soft_extended &a, const soft_extended &b) { return compare(a, b) <= 0; }
    friend bool operator>=(const soft_extended &a, const soft_extended &b) { return compare(a, b) >= 0; }

private:
    // An exact value: the magnitude shifted so that its top bit is bit 63.
    void set(uint64_t magnitude, int32_t exp) {
        if (magnitude == 0) {
            significand = 0;
            exponent = 0;
            return;
        }
        const int lead = __builtin_clzll(magnitude);
        significand = magnitude << lead;
        exponent = exp - lead;
    }

    double sign() const { return negative ? -1.0 : 1.0; }

    // The significand rounded to `bits` bits (nearest, ties to even), as an
    // integer of that many bits times 2^(64 - bits); the caller scales it.
    // A carry out of the top bit gives 2^bits, which is still exact.
    uint64_t rounded_to(int bits) const {
        const int drop = 64 - bits;
        uint64_t kept = significand >> drop;
        const uint64_t rest = significand & ((uint64_t(1) << drop) - 1);
        const uint64_t half = uint64_t(1) << (drop - 1);
        if (rest > half || (rest == half && (kept & 1)))
            kept++;
        return kept;
    }

    // value * 2^exp rounded to a 64-bit significand (nearest, ties to even).
    void round_from(unsigned __int128 value, int32_t exp, bool neg) {
        negative = neg;
        const uint64_t high = static_cast<uint64_t>(value >> 64);
        const int top = high ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<uint64_t>(value));
        if (top <= 63) {
            set(static_cast<uint64_t>(value), exp);
            return;
        }
        const int drop = top - 63;
        uint64_t kept = static_cast<uint64_t>(value >> drop);
        const unsigned __int128 rest = value & ((static_cast<unsigned __int128>(1) << drop) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
        exp += drop;
        if (rest > half || (rest == half && (kept & 1))) {
            if (++kept == 0) {
                kept = uint64_t(1) << 63;
                exp++;
            }
        }
        significand = kept;
        exponent = exp;
    }

    // Orders the magnitudes: both significands have their top bit set.
    static int compare_magnitude(const soft_extended &a, const soft_extended &b) {
        if (a.significand == 0 || b.significand == 0)
            return (a.significand != 0) - (b.significand != 0);
        if (a.exponent != b.exponent)
            return a.exponent < b.exponent ? -1 : 1;
        return (a.significand > b.significand) - (a.significand < b.significand);
    }

    static int compare(const soft_extended &a, const soft_extended &b) {
        if (a.significand == 0 && b.significand == 0)
            return 0;  // +0 and -0 are equal
        if (a.negative != b.negative)
            return a.negative ? -1 : 1;
        const int m = compare_magnitude(a, b);
        return a.negative ? -m : m;
    }

    // a + b, with b's sign taken as `b_negative`. Both significands are
    // widened by 62 bits before the smaller is shifted into line; bits shifted
    // out beyond those are kept as one sticky bit, which is all that rounding
    // to nearest needs of them.
    static soft_extended add(const soft_extended &a, soft_extended b, bool b_negative) {
        b.negative = b_negative;
        if (b.significand == 0)
            return a.significand == 0 ? signed_zero(a.negative && b.negative) : a;
        if (a.significand == 0)
            return b;
        const bool a_larger = compare_magnitude(a, b) >= 0;
        const soft_extended &big = a_larger ? a : b;
        const soft_extended &small = a_larger ? b : a;
        const int GUARD = 62;
        const unsigned __int128 big_wide = static_cast<unsigned __int128>(big.significand) << GUARD;
        unsigned __int128 small_wide = static_cast<unsigned __int128>(small.significand) << GUARD;
        const int64_t distance = int64_t(big.exponent) - small.exponent;
        if (distance >= 127) {
            small_wide = 1;
        } else if (distance > 0) {
            const bool lost = (small_wide & ((static_cast<unsigned __int128>(1) << distance) - 1)) != 0;
            small_wide = (small_wide >> distance) | (lost ? 1 : 0);
        }
        soft_extended r;
        if (big.negative == small.negative) {
            r.round_from(big_wide + small_wide, big.exponent - GUARD, big.negative);
        } else if (big_wide == small_wide) {
            return soft_extended();  // x - x is +0 when rounding to nearest
        } else {
            r.round_from(big_wide - small_wide, big.exponent - GUARD, big.negative);
        }
        return r;
    }

    // -0 + -0 is -0; every other sum of zeros is +0.
    static soft_extended signed_zero(bool negative_zero) {
        soft_extended zero;
        zero.negative = negative_zero;
        return zero;
    }
};

// NUKECHASE_SOFT_EXTENDED takes the software type on x86 too, to see it draw
// the whole run there.
#if LDBL_MANT_DIG == 64 && !defined(NUKECHASE_SOFT_EXTENDED)
using ext = long double;
#else
using ext = soft_extended;
#endif

// The demo's extended arithmetic. Where long double is the x87 format, the
// software type is held against it bit for bit: a table of edges and a
// seeded sweep. Everywhere, the values that decide pixels come out as on x86.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "extended.h"
#include "pattern.h"

namespace {

// Values of the demo's formulas that a 113-bit significand gets wrong:
// truncated, they fall on the other side of a whole number. Checked for the
// demo's `ext` and for the software type, whichever `ext` is here.
template <class T>
void expect_pixels_decided_by_the_last_bits() {
    struct Case {
        const char *what;
        T value;
        int64_t expected;
    } cases[] = {
        {"nuke x at 23010", T(800) - T(10) * T(1.1), 788},
        {"monster x at 3125", T(400 - 128 / 2) * (T(3125) / T(35000.0)), 29},
        {"monster x at 10625", T(400 - 128 / 2) * (T(10625) / T(35000.0)), 102},
        {"monster x at 20625", T(400 - 128 / 2) * (T(20625) / T(35000.0)), 197},
        {"fixture monster x at 4600", T(350) * (T(4600) / T(35000.0)), 45},
        {"fixture monster x at 2900", T(350) * (T(2900) / T(35000.0)), 29},
        {"negative, toward zero", T(-7) / T(2.0), -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<int64_t>(c.value), c.expected);
    }
}

// 1 + 2^-53 + 2^-63 is just over half a double's last place: it rounds up,
// once, from the 64-bit significand; exactly half rounds to even.
template <class T>
void expect_rounding_to_double_and_float_once() {
    EXPECT_EQ(static_cast<double>(T(1.0) + T(std::ldexp(1.0, -53)) + T(std::ldexp(1.0, -63))),
              1.0 + std::ldexp(1.0, -52));
    EXPECT_EQ(static_cast<double>(T(1.0) + T(std::ldexp(1.0, -53))), 1.0);
    EXPECT_EQ(static_cast<float>(T(1.0) + T(std::ldexp(1.0, -24))), 1.0f);
    EXPECT_EQ(static_cast<float>(T(1.0) + T(std::ldexp(1.0, -24)) + T(std::ldexp(1.0, -60))),
              1.0f + std::ldexp(1.0f, -23));
    EXPECT_EQ(static_cast<float>(T(-1.0) / T(3.0)), -1.0f / 3.0f);
}

TEST(Extended, PixelsDecidedByTheLastBits) {
    expect_pixels_decided_by_the_last_bits<ext>();
    expect_pixels_decided_by_the_last_bits<soft_extended>();
    EXPECT_EQ(trunc32(ext(800) - ext(10) * ext(1.1)), 788);
}

TEST(Extended, RoundsToDoubleAndFloatOnce) {
    expect_rounding_to_double_and_float_once<ext>();
    expect_rounding_to_double_and_float_once<soft_extended>();
}

// What the demo turns its arithmetic into: signed integers, toward zero
// (positions, times, the limiter's sleep), and doubles and floats rounded
// once (the stores). Nothing else converts: a bool or an unsigned integer
// from the software type would be truncated where long double's is not
// (0.5 is true on the x87) or take a negative value's magnitude, so a
// formula written on x86 with one would draw differently on arm64 and in
// the browser. It does not compile.
static_assert(!std::is_constructible_v<bool, soft_extended>);
static_assert(!std::is_constructible_v<unsigned, soft_extended>);
static_assert(!std::is_constructible_v<uint16_t, soft_extended>);
static_assert(!std::is_constructible_v<uint64_t, soft_extended>);
static_assert(!std::is_convertible_v<soft_extended, int>);     // only when asked for
static_assert(!std::is_convertible_v<soft_extended, double>);

template <class T>
void expect_the_conversions_that_remain() {
    struct Case {
        const char *what;
        T value;
        int16_t as_int16;
        int32_t as_int32;
        int64_t as_int64;
        double as_double;
        float as_float;
    } cases[] = {
        {"a pixel just under 789 (789 once rounded)", T(800) - T(10) * T(1.1), 788, 788, 788, 789.0,
         789.0f},
        {"negative, toward zero", T(-7) / T(2.0), -3, -3, -3, -3.5, -3.5f},
        {"under one", T(1) / T(3.0), 0, 0, 0, 1.0 / 3.0, 1.0f / 3.0f},
        {"a negative sliver", T(-1) / T(3.0), 0, 0, 0, -1.0 / 3.0, -1.0f / 3.0f},
        {"the top of a Sint16", T(32767.75), 32767, 32767, 32767, 32767.75, 32767.75f},
        {"a clock past 2^31", T(uint32_t(3000000000u)) + T(0.5), 0, 0, 3000000000, 3000000000.5,
         3e9f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_int64 == c.as_int32) {
            EXPECT_EQ(static_cast<int32_t>(c.value), c.as_int32);
        }
        if (c.as_int64 == c.as_int16) {
            EXPECT_EQ(static_cast<int16_t>(c.value), c.as_int16);
        }
        EXPECT_EQ(static_cast<int64_t>(c.value), c.as_int64);
        EXPECT_EQ(static_cast<double>(c.value), c.as_double);
        EXPECT_EQ(static_cast<float>(c.value), c.as_float);
    }
}

TEST(Extended, ConvertsOnlyToSignedIntegersDoublesAndFloats) {
    expect_the_conversions_that_remain<ext>();
    expect_the_conversions_that_remain<soft_extended>();
}

#if LDBL_MANT_DIG == 64

// The x87 value as the software type has it.
soft_extended from_x87(long double x) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &x, 10);
    uint64_t mantissa;
    std::memcpy(&mantissa, bytes, 8);
    const int sign_exponent = bytes[8] | bytes[9] << 8;
    soft_extended s;
    s.negative = sign_exponent >> 15;
    s.significand = mantissa;
    s.exponent = mantissa ? (sign_exponent & 0x7fff) - 16383 - 63 : 0;
    return s;
}

long double to_x87(const soft_extended &s) {
    const long double magnitude = std::ldexp(static_cast<long double>(s.significand), s.exponent);
    return s.negative ? -magnitude : magnitude;
}

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// Every operation on a and b, in both types, bit for bit.
void expect_same(long double a, long double b) {
    const soft_extended sa = from_x87(a), sb = from_x87(b);
    SCOPED_TRACE(testing::Message() << std::hexfloat << "a = " << a << ", b = " << b);
    ASSERT_TRUE(same_bits(to_x87(sa), a));
    EXPECT_TRUE(same_bits(to_x87(sa + sb), a + b)) << std::hexfloat << to_x87(sa + sb) << " " << a + b;
    EXPECT_TRUE(same_bits(to_x87(sa - sb), a - b)) << std::hexfloat << to_x87(sa - sb) << " " << a - b;
    EXPECT_TRUE(same_bits(to_x87(sa * sb), a * b)) << std::hexfloat << to_x87(sa * sb) << " " << a * b;
    if (b != 0) {
        EXPECT_TRUE(same_bits(to_x87(sa / sb), a / b)) << std::hexfloat << to_x87(sa / sb) << " " << a / b;
    }
    EXPECT_EQ(sa < sb, a < b);
    EXPECT_EQ(sa > sb, a > b);
    EXPECT_EQ(sa == sb, a == b);
    const double ad = static_cast<double>(a);
    const double sd = static_cast<double>(sa);
    EXPECT_EQ(std::memcmp(&ad, &sd, sizeof ad), 0) << std::hexfloat << sd << " " << ad;
    const float af = static_cast<float>(a);
    const float sf = static_cast<float>(sa);
    EXPECT_EQ(std::memcmp(&af, &sf, sizeof af), 0) << std::hexfloat << sf << " " << af;
    if (std::fabs(a) < 9.2e18L) {
        EXPECT_EQ(static_cast<int64_t>(sa), static_cast<int64_t>(a));
    }
}

TEST(Extended, MatchesTheX87OnTheEdges) {
    const long double ulp_below_789 = 800 - 10 * static_cast<long double>(1.1);
    const long double edges[] = {
        0.0L,
        -0.0L,
        1,
        -1,
        0.5,
        1.1,
        2.0,
        10.0,
        35000.0,
        888888.0,
        static_cast<long double>(1000.0 / 30),
        2147483648.0,
        -2147483649.0,
        ulp_below_789,
        789,
        static_cast<long double>(UINT32_MAX),
        static_cast<long double>(INT32_MIN),
        static_cast<long double>(UINT64_MAX),           // 2^64 - 1: every bit of the significand
        static_cast<long double>(UINT64_MAX) / 3,       // rounded
        static_cast<long double>(1ull << 63) + 1,       // lowest bit set
        std::ldexp(1.0L, -64),
        std::ldexp(1.0L, 64),
        std::ldexp(static_cast<long double>(UINT64_MAX), -64),  // just under 1
        std::ldexp(static_cast<long double>(UINT64_MAX), -63),  // just under 2
        -std::ldexp(static_cast<long double>(UINT64_MAX), -54), // just under -1024
        static_cast<long double>(1.0f / 3.0f),
        static_cast<long double>(3125) / static_cast<long double>(35000.0),
        static_cast<long double>(std::sin(1.0)),
        1e-30,
        -3e30,
    };
    for (long double a : edges)
        for (long double b : edges)
            expect_same(a, b);
}

// Ties when rounding to 64 bits: sums and products whose exact value sits
// exactly between two extended numbers, and just off it.
TEST(Extended, MatchesTheX87OnTies) {
    const long double odd = static_cast<long double>(UINT64_MAX);   // 2^64 - 1
    const long double even = static_cast<long double>(UINT64_MAX - 1);
    for (long double big : {odd, even, -odd, -even})
        for (long double small : {0.5L, 1.0L, 1.5L, 0.25L, 0.75L, std::ldexp(1.0L, -40), -0.5L, -1.5L})
            expect_same(big, small);
    // (2^32 + 1)^2 = 2^64 + 2^33 + 1 needs 65 bits: its last bit is a tie.
    // Half of the last place of 1, and a hair more that lies 63 places
    // further down: only a sticky bit remembers it.
    const long double half_and_a_hair = std::ldexp(static_cast<long double>((1ull << 63) + 1), -127);
    for (long double big : {1.0L, -1.0L, 3.0L, 1.5L})
        for (long double small : {half_and_a_hair, -half_and_a_hair, half_and_a_hair * 2})
            expect_same(big, small);
    const long double m = 4294967297.0L;
    expect_same(m, m);
    expect_same(m * 3, m * 5);
    expect_same(-m, m * 7);
}

TEST(Extended, MatchesTheX87OnASeededSweep) {
    std::mt19937_64 random(20261212);
    auto any_value = [&](int exponent_range) {
        const uint64_t significand = random() | (uint64_t(1) << 63);
        const int exponent = static_cast<int>(random() % (2 * exponent_range + 1)) - exponent_range - 63;
        const long double v = std::ldexp(static_cast<long double>(significand), exponent);
        return random() & 1 ? -v : v;
    };
    auto near = [&](long double a) {  // a few units off a: cancellation
        const long double units = static_cast<long double>(static_cast<int64_t>(random() % 2001) - 1000);
        int exponent;
        std::frexp(a, &exponent);
        return a + units * std::ldexp(1.0L, exponent - 64 - static_cast<int>(random() % 4));
    };
    auto demo_like = [&]() -> long double {  // what the demo feeds in: ints, doubles, floats
        switch (random() % 3) {
        case 0: return static_cast<long double>(static_cast<int32_t>(random()));
        case 1: return static_cast<long double>(std::ldexp(static_cast<double>(random() >> 11), -40));
        default: return static_cast<long double>(static_cast<float>(static_cast<int32_t>(random())) / 7.0f);
        }
    };
    for (int i = 0; i < 60000; i++) {
        const long double a = any_value(40);
        switch (i % 4) {
        case 0: expect_same(a, any_value(40)); break;
        case 1: expect_same(a, any_value(2)); break;
        case 2: expect_same(a, near(a)); break;
        default: expect_same(demo_like(), demo_like()); break;
        }
        if (HasFailure())
            return;
    }
}

#endif

}  // namespace

// The raw values of the chase background: for row r and the call's parity p,
// column c = 2(j - 1) + p (j = 1..399, the value for pixel 2j) gets
//
//     t = trunc((c * column_scale) * (r + row_shift))
//
// with both products carried in extended precision and the result
// truncated toward zero to 32 bits (INT_MIN when it does not fit).
#pragma once

#include <climits>

#include <SDL.h>

#include "extended.h"

// Conversion toward zero to 32 bits. Every value the timeline produces fits;
// one that does not (after a stall of minutes) gives INT_MIN, as the
// processor's own conversion does, rather than undefined behaviour.
inline Sint32 trunc32(ext x) {
    if (!(x > ext(-2147483649.0) && x < ext(2147483648.0)))
        return INT_MIN;
    return static_cast<Sint32>(x);
}

const int PATTERN_COLUMNS = 400;  // t[1..399]; t[0] is not used

// In extended precision, as the values are defined. Slow: about 2.5 ns a
// value.
void pattern_row_extended(int r, int p, float column_scale, float row_shift,
                          Sint32 t[PATTERN_COLUMNS]);

// The same values from 64-bit integers where that is exact, which is every
// row of a normal run; any other row goes to pattern_row_extended.
void pattern_row(int r, int p, float column_scale, float row_shift, Sint32 t[PATTERN_COLUMNS]);

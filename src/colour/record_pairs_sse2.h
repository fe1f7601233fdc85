// Two HsvPixel records at a time in SSE2 registers, for the row passes of
// rgb_row_to_hsv.cpp and hsv_row_to_rgb.cpp: one register of two hues, one
// of two saturations, one of two values. Only loads, stores and bitwise
// selections: no arithmetic.
#pragma once

#include <emmintrin.h>

#include "colour/hsv_pixel.h"

namespace colour {

// mask ? x : y, lane by lane, for masks of all ones or all zeros.
inline __m128d select(__m128d mask, __m128d x, __m128d y) {
    return _mm_or_pd(_mm_and_pd(mask, x), _mm_andnot_pd(mask, y));
}

inline __m128i selectInt(__m128i mask, __m128i x, __m128i y) {
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

struct RecordPair {
    __m128d hue, saturation, value;
};

// Records k and k + 1: six doubles in memory order h0 s0 v0 h1 s1 v1.
inline RecordPair loadRecordPair(const HsvPixel* records) {
    const double* d = &records->hue;
    const __m128d hs = _mm_loadu_pd(d);      // h0 s0
    const __m128d vh = _mm_loadu_pd(d + 2);  // v0 h1
    const __m128d sv = _mm_loadu_pd(d + 4);  // s1 v1
    return {_mm_shuffle_pd(hs, vh, 2), _mm_shuffle_pd(hs, sv, 1), _mm_shuffle_pd(vh, sv, 2)};
}

inline void storeRecordPair(HsvPixel* records, const RecordPair& pair) {
    double* d = &records->hue;
    _mm_storeu_pd(d, _mm_unpacklo_pd(pair.hue, pair.saturation));
    _mm_storeu_pd(d + 2, _mm_shuffle_pd(pair.value, pair.hue, 2));
    _mm_storeu_pd(d + 4, _mm_unpackhi_pd(pair.saturation, pair.value));
}

}  // namespace colour

// The forward conversion of colour_conversion.cpp, rearranged for two pixels
// at a time. Only the arrangement differs; every double operation that
// produces a result is the one rgbToHsv performs, on the same operands:
//
// - r, g, b are the channel times k255, as there.
// - max and min: the channels are non-negative numbers (never −0, never
//   NaN), so the largest and smallest by MAXPD/MINPD are the very doubles
//   that rgbToHsv's comparisons pick.
// - The distances r′, g′, b′: for the maximum channel (max − c) is 0 and
//   0 / diff is +0; for the minimum channel (max − c) is the same subtraction
//   as diff, and diff / diff is exactly 1. Only the middle channel needs its
//   division, so one division serves all three. With diff 0 every channel is
//   the maximum and every distance is 0, as rgbToHsv sets them.
// - The hue is ((x + k) − y) × 60 with k 0, 2 or 4 by the channel that is
//   the maximum (red wins a tie, then green). For red, x + 0 is x, since x is
//   never −0, so (x + 0 − y) × 60 is rgbToHsv's (b′ − g′) × 60.
// - saturation = diff / max, or +0 where max is 0.
#include "colour/rgb_row_to_hsv.h"

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"

#if defined(__SSE2__)
#include "colour/record_pairs_sse2.h"
#endif

namespace {

#if defined(__SSE2__)

using colour::select;

// Two pixels' channel (0 blue, 1 green, 2 red) times k255.
inline __m128d channelPair(const uint8_t* bgr, int channel) {
    const __m128i whole = _mm_set_epi32(0, 0, bgr[3 + channel], bgr[channel]);
    return _mm_mul_pd(_mm_cvtepi32_pd(whole), _mm_set1_pd(colour::k255));
}

// The distance of one channel from the maximum, in units of diff.
inline __m128d distance(__m128d c, __m128d max, __m128d min, __m128d middle) {
    const __m128d one = _mm_set1_pd(1.0);
    return _mm_andnot_pd(_mm_cmpeq_pd(c, max), select(_mm_cmpeq_pd(c, min), one, middle));
}

void convertPair(const uint8_t* bgr, HsvPixel* out) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d b = channelPair(bgr, 0);
    const __m128d g = channelPair(bgr, 1);
    const __m128d r = channelPair(bgr, 2);

    const __m128d max = _mm_max_pd(_mm_max_pd(r, g), b);
    const __m128d min = _mm_min_pd(_mm_min_pd(r, g), b);
    const __m128d diff = _mm_sub_pd(max, min);
    // The middle channel by value; its distance is the only true division.
    const __m128d mid = _mm_max_pd(_mm_min_pd(r, g), _mm_min_pd(_mm_max_pd(r, g), b));
    const __m128d middle = _mm_div_pd(_mm_sub_pd(max, mid), diff);
    const __m128d rd = distance(r, max, min, middle);
    const __m128d gd = distance(g, max, min, middle);
    const __m128d bd = distance(b, max, min, middle);

    const __m128d redIsMax = _mm_cmpeq_pd(r, max);
    const __m128d greenIsMax = _mm_andnot_pd(redIsMax, _mm_cmpeq_pd(g, max));
    const __m128d allOnes = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const __m128d blueIsMax = _mm_andnot_pd(_mm_or_pd(redIsMax, greenIsMax), allOnes);
    const __m128d x = select(redIsMax, bd, select(greenIsMax, rd, gd));
    const __m128d y = select(redIsMax, gd, select(greenIsMax, bd, rd));
    const __m128d k = _mm_or_pd(_mm_and_pd(greenIsMax, _mm_set1_pd(2.0)),
                                _mm_and_pd(blueIsMax, _mm_set1_pd(4.0)));
    __m128d hue = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(x, k), y), _mm_set1_pd(60.0));
    hue = select(_mm_cmplt_pd(hue, zero), _mm_add_pd(hue, _mm_set1_pd(360.0)), hue);

    const __m128d saturation = _mm_and_pd(_mm_cmpneq_pd(max, zero), _mm_div_pd(diff, max));
    colour::storeRecordPair(out, {hue, saturation, max});
}

#endif

}  // namespace

void rgbRowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) convertPair(bgr + 3 * i, out + i);
#endif
    for (; i < count; ++i) rgbToHsv(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i], out + i);
}

// The row passes two pixels at a time in SSE2 registers, the instruction set
// every x86 build can count on (the i686 builds are compiled for SSE2).
#include "colour/row_pass_table.h"

#if defined(TONVALE_SSE2_ROW_PASSES)

#include <emmintrin.h>

#include "colour/row_pass_kernels.h"
#include "colour/table_pass_kernels.h"

namespace {

struct Sse2Lanes : LaneWiseSteps<Sse2Lanes> {
    typedef double D __attribute__((vector_size(16)));
    static const int N = 2;

    // Truncation toward zero of both lanes, into lanes 0 and 1.
    static Int4 toInt(D x) { return (Int4)_mm_cvttpd_epi32((__m128d)x); }
    static D toDouble(Int4 x) { return (D)_mm_cvtepi32_pd((__m128i)x); }
    // A block's lanes 0, 1 and 2, 3 as doubles, and back, truncated.
    static void toDoubles(Int4 x, D* low, D* high) {
        *low = toDouble(x);
        *high = toDouble((Int4)_mm_unpackhi_epi64((__m128i)x, (__m128i)x));
    }
    static Int4 toInts(D low, D high) { return (Int4)_mm_unpacklo_epi64((__m128i)toInt(low), (__m128i)toInt(high)); }
    // a × b for a and b below 2^15: the low 16 bits of each lane multiplied
    // into 32, the zero high ones adding nothing.
    static Int4 productOfSmall(Int4 a, Int4 b) { return (Int4)_mm_madd_epi16((__m128i)a, (__m128i)b); }
    template <class Mask>
    static bool all(Mask m) {
        return _mm_movemask_pd((__m128d)m) == 3;
    }

    // x truncated, for x whole or not, of magnitude below 2^31; asInt gets
    // the same number as an integer.
    static D truncate(D x, Int4* asInt) {
        *asInt = toInt(x);
        return toDouble(*asInt);
    }
    static D truncate(D x) {
        Int4 asInt;
        return truncate(x, &asInt);
    }
    // |x|, the sign bit cleared.
    static D abs(D x) { return (D)_mm_andnot_pd(_mm_set1_pd(-0.0), (__m128d)x); }
    // x < 0 ? 0 : (x > 1 ? 1 : x): MAXPD(0, x) is 0 > x ? 0 : x, MINPD(1, y)
    // is 1 < y ? 1 : y.
    static D clampUnit(D x) {
        return (D)_mm_min_pd(_mm_set1_pd(1.0), _mm_max_pd(_mm_setzero_pd(), (__m128d)x));
    }

    // The blue, green and red bytes of pixels k and k + 1 in lanes 0 and 1.
    static void loadChannels(const uint8_t* bgr, Int4* blue, Int4* green, Int4* red) {
        *blue = Int4{bgr[0], bgr[3], 0, 0};
        *green = Int4{bgr[1], bgr[4], 0, 0};
        *red = Int4{bgr[2], bgr[5], 0, 0};
    }

    // Records k and k + 1: six doubles in memory order h0 s0 v0 h1 s1 v1.
    static void loadRecords(const HsvPixel* records, D* hue, D* saturation, D* value) {
        const double* d = &records->hue;
        const __m128d hs = _mm_loadu_pd(d), vh = _mm_loadu_pd(d + 2), sv = _mm_loadu_pd(d + 4);
        *hue = (D)_mm_shuffle_pd(hs, vh, 2);
        *saturation = (D)_mm_shuffle_pd(hs, sv, 1);
        *value = (D)_mm_shuffle_pd(vh, sv, 2);
    }

    static void storeRecords(HsvPixel* records, D hue, D saturation, D value) {
        double* d = &records->hue;
        const __m128d h = (__m128d)hue, s = (__m128d)saturation, v = (__m128d)value;
        _mm_storeu_pd(d, _mm_unpacklo_pd(h, s));
        _mm_storeu_pd(d + 2, _mm_shuffle_pd(v, h, 2));
        _mm_storeu_pd(d + 4, _mm_unpackhi_pd(s, v));
    }
};

}  // namespace

const RowPassTable SSE2_ROW_PASSES = {rowToHsv<Sse2Lanes>, rowToRgb<Sse2Lanes>,
                                      shiftedRowToRgb<Sse2Lanes>, shiftedPixelRow<Sse2Lanes>,
                                      tablePassRow<Sse2Lanes>};

#endif

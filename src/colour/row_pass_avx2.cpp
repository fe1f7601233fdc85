// The row passes four pixels at a time in AVX2 registers. This file alone is
// compiled with -mavx2, and row_pass.cpp calls into it only when the
// processor runs AVX2. It uses no FMA: every operation stays one rounded
// multiplication or addition.
#include "colour/row_pass_table.h"

#if defined(TONVALE_AVX2_ROW_PASSES)

#include <immintrin.h>

#include "colour/row_pass_kernels.h"
#include "colour/table_pass_kernels.h"

namespace {

// Blue, green and red byte indices of a pick, and a fourth byte that
// the shuffle sets to zero.
constexpr int32_t pickControl(int s) {
    return SECTOR_PICKS[s][0] | SECTOR_PICKS[s][1] << 8 |
           SECTOR_PICKS[s][2] << 16 | static_cast<int32_t>(0x80000000u);
}

struct Avx2Lanes {
    typedef double D __attribute__((vector_size(32)));
    static const int N = 4;

    static Int4 toInt(D x) { return (Int4)_mm256_cvttpd_epi32((__m256d)x); }
    static D toDouble(Int4 x) { return (D)_mm256_cvtepi32_pd((__m128i)x); }
    template <class Mask>
    static bool all(Mask m) {
        return _mm256_movemask_pd((__m256d)m) == 15;
    }

    // x truncated, for x whole or not, of magnitude below 2^31: rounded
    // toward zero in doubles; asInt gets the same number converted from x
    // itself, independently of the rounding.
    static D truncate(D x) { return (D)_mm256_round_pd((__m256d)x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static D truncate(D x, Int4* asInt) {
        *asInt = toInt(x);
        return truncate(x);
    }
    // |x|, the sign bit cleared.
    static D abs(D x) { return (D)_mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)x); }
    // x < 0 ? 0 : (x > 1 ? 1 : x): MAXPD(0, x) is 0 > x ? 0 : x, MINPD(1, y)
    // is 1 < y ? 1 : y.
    static D clampUnit(D x) {
        return (D)_mm256_min_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_setzero_pd(), (__m256d)x));
    }

    // Bytes c, c + 3, c + 6, c + 9 of twelve, one to a 32-bit lane.
    static Int4 spread(__m128i bytes, char c) {
        return (Int4)_mm_shuffle_epi8(bytes, _mm_setr_epi8(c, -1, -1, -1, c + 3, -1, -1, -1, c + 6, -1, -1, -1,
                                                           c + 9, -1, -1, -1));
    }

    // The blue, green and red bytes of pixels k .. k + 3, one a lane: the
    // twelve bytes loaded as eight and four (nothing read beyond them) and
    // spread by one byte shuffle each.
    static void loadChannels(const uint8_t* bgr, Int4* blue, Int4* green, Int4* red) {
        int32_t last;
        __builtin_memcpy(&last, bgr + 8, 4);
        const __m128i bytes = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bgr)), last, 2);
        *blue = spread(bytes, 0);
        *green = spread(bytes, 1);
        *red = spread(bytes, 2);
    }

    // Records k .. k + 3: twelve doubles h0 s0 v0 h1 | s1 v1 h2 s2 | v2 h3 s3 v3.
    // Their 128-bit halves regrouped as A = h0 s0 | h2 s2, B = v0 h1 | v2 h3,
    // C = s1 v1 | s3 v3, from which each field is one in-lane pick.
    static void loadRecords(const HsvPixel* records, D* hue, D* saturation, D* value) {
        const double* d = &records->hue;
        const __m256d x = _mm256_loadu_pd(d), y = _mm256_loadu_pd(d + 4), z = _mm256_loadu_pd(d + 8);
        const __m256d a = _mm256_permute2f128_pd(x, y, 0x30);
        const __m256d b = _mm256_permute2f128_pd(x, z, 0x21);
        const __m256d c = _mm256_permute2f128_pd(y, z, 0x30);
        *hue = (D)_mm256_blend_pd(a, b, 0xA);
        *saturation = (D)_mm256_shuffle_pd(a, c, 0x5);
        *value = (D)_mm256_blend_pd(b, c, 0xA);
    }

    // Lane pairs put together in lane order, then the 128-bit halves in
    // memory order: A = h0 s0 | h2 s2, B = v0 h1 | v2 h3, C = s1 v1 | s3 v3
    // become A.lo B.lo | C.lo A.hi | B.hi C.hi, the twelve doubles of
    // records k .. k + 3.
    static void interleave(D hue, D saturation, D value, __m256d* parts) {
        const __m256d h = (__m256d)hue, s = (__m256d)saturation, v = (__m256d)value;
        const __m256d a = _mm256_unpacklo_pd(h, s);
        const __m256d b = _mm256_blend_pd(v, h, 0xA);
        const __m256d c = _mm256_unpackhi_pd(s, v);
        parts[0] = _mm256_permute2f128_pd(a, b, 0x20);
        parts[1] = _mm256_permute2f128_pd(c, a, 0x30);
        parts[2] = _mm256_permute2f128_pd(b, c, 0x31);
    }

    static void storeRecords(HsvPixel* records, D hue, D saturation, D value) {
        __m256d parts[3];
        interleave(hue, saturation, value, parts);
        for (int k = 0; k < 3; ++k) _mm256_storeu_pd(&records->hue + 4 * k, parts[k]);
    }

    // Apply's shifted records, as storeRecords lays them out, with
    // streaming stores: they go to memory without the processor first
    // reading the lines they fill, which a pass over a picture's records
    // would otherwise do for every line (nothing reads them again before
    // the next Apply). The stores need records 32-byte aligned;
    // finishAdjusted orders them before whatever the thread stores next.
    static const unsigned ADJUSTED_ALIGNMENT = 32;
    static void storeAdjusted(HsvPixel* records, D hue, D saturation, D value) {
        __m256d parts[3];
        interleave(hue, saturation, value, parts);
        for (int k = 0; k < 3; ++k) _mm256_stream_pd(&records->hue + 4 * k, parts[k]);
    }
    static void finishAdjusted() { _mm_sfence(); }

    // The block steps of table_pass_kernels.h: eight pixels, in the two
    // 128-bit halves of an I, four a half.
    typedef int32_t I __attribute__((vector_size(32)));

    // Bytes c, c + 3, c + 6, c + 9 of each half, one to a 32-bit lane, from
    // offset 0 in the low half and 4 in the high one.
    static I spreadHalves(__m256i bytes, char c) {
        return (I)_mm256_shuffle_epi8(bytes, _mm256_setr_epi8(c, -1, -1, -1, c + 3, -1, -1, -1, c + 6, -1, -1, -1,
                                                              c + 9, -1, -1, -1, c + 4, -1, -1, -1, c + 7, -1, -1,
                                                              -1, c + 10, -1, -1, -1, c + 13, -1, -1, -1));
    }

    // The 24 bytes of pixels k .. k + 7 as bytes 0..15 and 8..23, both
    // inside them, and spread by one byte shuffle each.
    static void loadBlock(const uint8_t* bgr, I* blue, I* green, I* red) {
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8)), 1);
        *blue = spreadHalves(bytes, 0);
        *green = spreadHalves(bytes, 1);
        *red = spreadHalves(bytes, 2);
    }
    static void toDoubles(I x, D* low, D* high) {
        *low = (D)_mm256_cvtepi32_pd(_mm256_castsi256_si128((__m256i)x));
        *high = (D)_mm256_cvtepi32_pd(_mm256_extracti128_si256((__m256i)x, 1));
    }
    static I toInts(D low, D high) {
        return (I)_mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32((__m256d)low)),
                                          _mm256_cvttpd_epi32((__m256d)high), 1);
    }
    static I gather(const uint32_t* table, I index) {
        return (I)_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), (__m256i)index, 4);
    }
    // x < 0 ? a : b lane by lane, from the sign bit: x is never −0.0.
    static D selectNegative(D x, D a, D b) { return (D)_mm256_blendv_pd((__m256d)b, (__m256d)a, (__m256d)x); }

    // a × b for a and b below 2^15: the low 16 bits of each lane multiplied
    // into 32, the zero high ones adding nothing.
    static I productOfSmall(I a, I b) { return (I)_mm256_madd_epi16((__m256i)a, (__m256i)b); }

    // The byte shuffle of each pick (a sector, or the grey).
    alignas(32) static constexpr int32_t PICK_CONTROLS[8] = {pickControl(0), pickControl(1), pickControl(2),
                                                             pickControl(3), pickControl(4), pickControl(5),
                                                             pickControl(GREY_PICK), 0};

    // Blue, green and red of each lane taken out of its packed word by the
    // shuffle of its pick, its byte indices counted from its own word (4k
    // added to lane k of a 128-bit half); a second shuffle closes the gaps,
    // the low half's twelve bytes to bytes 0..11 and the high half's to
    // 4..15. The high half is stored as bytes 8..23 of the pixels, then the
    // low one as 0..11, as eight and four, over its first four.
    static void storeBlock(I word, I picks, uint8_t* bgr) {
        const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(PICK_CONTROLS));
        const __m256i lanes = _mm256_setr_epi32(0, 0x040404, 0x080808, 0x0C0C0C, 0, 0x040404, 0x080808, 0x0C0C0C);
        const __m256i control = _mm256_add_epi32(_mm256_permutevar8x32_epi32(table, (__m256i)picks), lanes);
        const __m256i picked = _mm256_shuffle_epi8((__m256i)word, control);
        const __m256i packed = _mm256_shuffle_epi8(
            picked, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2,
                                     4, 5, 6, 8, 9, 10, 12, 13, 14));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 8), _mm256_extracti128_si256(packed, 1));
        const __m128i low = _mm256_castsi256_si128(packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bgr), low);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(low, 8));
        __builtin_memcpy(bgr + 8, &last, 4);
    }

    // Each lane's pick (its sector, or the grey) names a byte shuffle that
    // takes blue, green and red out of its packed word; a second shuffle
    // closes the gaps, and the twelve bytes are stored as eight and four.
    static void storePixels(Int4 word, Int4 picks, uint8_t* bgr) {
        const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(PICK_CONTROLS));
        const __m128i control = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(table, _mm256_castsi128_si256((__m128i)picks)));
        // Lane k's byte indices count from its own word: add 4k.
        const __m128i lanes = _mm_setr_epi32(0, 0x040404, 0x080808, 0x0C0C0C);
        const __m128i picked = _mm_shuffle_epi8((__m128i)word, _mm_add_epi32(control, lanes));
        const __m128i packed =
            _mm_shuffle_epi8(picked, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bgr), packed);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        __builtin_memcpy(bgr + 8, &last, 4);
    }
};

}  // namespace

const RowPassTable AVX2_ROW_PASSES = {rowToHsv<Avx2Lanes>, rowToRgb<Avx2Lanes>,
                                      shiftedRowToRgb<Avx2Lanes>, shiftedPixelRow<Avx2Lanes>,
                                      tablePassRow<Avx2Lanes>};

#endif

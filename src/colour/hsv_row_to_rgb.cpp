// The backward conversion of colour_conversion.cpp, rearranged for two
// records at a time. Each result is produced by the double operations of
// hsvToRgb, in its order, on the same operands; what changes is only how
// whole numbers are taken and how the sector's row of the table is chosen:
//
// - floor(x) is taken as truncation (CVTTPD2DQ) only where x is known to be
//   non-negative, where the two agree: x + 0.5 for hues checked to lie in
//   [0, 361), and saturation × 255 + 0.5 and value × 255 + 0.5 for
//   saturations and values in 0..1. A pair holding any record outside those
//   ranges goes through shiftRecord and hsvToRgb themselves.
// - After the shift the hue h is a whole number 0..359, so hsvToRgb's
//   floor(h + 0.5) is h itself, and floor(h × k60) is h × k60 truncated.
// - f = (6h) mod 360 is formed as h × 6 − sector × 360 in doubles: whole
//   numbers far below 2^53, so exact, and equal to the integer remainder
//   because the sector is h div 60 for every whole h 0..359 (a fact the tests
//   check for all 360).
// - p, q and t are all in 0..255, so they travel packed in one 32-bit word,
//   v | p << 8 | q << 16 | t << 24, from which each sector picks its bytes.
//   Where s is 0 all four bytes are v, which every sector then picks.
#include "colour/hsv_row_to_rgb.h"

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"

#if defined(__SSE2__)
#include "colour/record_pairs_sse2.h"
#endif

namespace {

// The conversion of one record that the fast pass does not take.
void convertRecord(const HsvPixel& record, uint8_t* bgr) {
    int red, green, blue;
    hsvToRgb(record.hue, record.saturation, record.value, &red, &green, &blue);
    bgr[2] = static_cast<uint8_t>(red);
    bgr[1] = static_cast<uint8_t>(green);
    bgr[0] = static_cast<uint8_t>(blue);
}

void shiftAndConvertRecord(const HsvPixel& record, const HsvShift& shift, HsvPixel* adjusted,
                           uint8_t* bgr) {
    HsvPixel shifted = record;
    shiftRecord(&shifted, shift);
    if (adjusted) *adjusted = shifted;
    convertRecord(shifted, bgr);
}

#if defined(__SSE2__)

using colour::RecordPair;
using colour::select;
using colour::selectInt;

// Bit offsets in the packed word of the bytes that become red, green and
// blue, by sector: hsvToRgb's table of (v, t, p), (q, v, p), (p, v, t),
// (p, q, v), (t, p, v), (v, p, q), with v at 0, p at 8, q at 16, t at 24.
struct SectorBytes {
    uint8_t red, green, blue;
};
const SectorBytes SECTOR_BYTES[6] = {{0, 24, 8}, {16, 0, 8}, {8, 0, 24},
                                     {8, 16, 0}, {24, 8, 0}, {0, 8, 16}};

// floor(x × 255 + 0.5) for x in 0..1, as a whole double and as an integer.
struct Whole {
    __m128d d;
    __m128i i;
};

inline Whole wholeOf255(__m128d x) {
    const __m128d scaled = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(255.0)), _mm_set1_pd(0.5));
    const __m128i i = _mm_cvttpd_epi32(scaled);
    return {_mm_cvtepi32_pd(i), i};
}

// truncate(((255 − a × s × k360) × v) × k255), evaluated left to right.
inline __m128i sideChannel(__m128d a, __m128d s, __m128d v) {
    const __m128d term = _mm_mul_pd(_mm_mul_pd(a, s), _mm_set1_pd(colour::k360));
    const __m128d scaled = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(255.0), term), v);
    return _mm_cvttpd_epi32(_mm_mul_pd(scaled, _mm_set1_pd(colour::k255)));
}

inline void storePixel(uint32_t word, uint32_t sector, uint8_t* bgr) {
    const SectorBytes& pick = SECTOR_BYTES[sector];
    bgr[2] = static_cast<uint8_t>(word >> pick.red);
    bgr[1] = static_cast<uint8_t>(word >> pick.green);
    bgr[0] = static_cast<uint8_t>(word >> pick.blue);
}

// hsvToRgb for two records whose hues are whole numbers 0..359 and whose
// saturations and values lie in 0..1.
void convertWholePair(__m128d h, __m128d saturation, __m128d value, uint8_t* bgr) {
    const Whole s = wholeOf255(saturation);
    const Whole v = wholeOf255(value);
    const __m128i sectorInt = _mm_cvttpd_epi32(_mm_mul_pd(h, _mm_set1_pd(colour::k60)));
    const __m128d sector = _mm_cvtepi32_pd(sectorInt);
    const __m128d f = _mm_sub_pd(_mm_mul_pd(h, _mm_set1_pd(6.0)), _mm_mul_pd(sector, _mm_set1_pd(360.0)));

    const __m128d p255 = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(255.0), s.d), v.d);
    __m128i p = _mm_cvttpd_epi32(_mm_mul_pd(p255, _mm_set1_pd(colour::k255)));
    __m128i q = sideChannel(f, s.d, v.d);
    __m128i t = sideChannel(_mm_sub_pd(_mm_set1_pd(360.0), f), s.d, v.d);

    const __m128i grey = _mm_cmpeq_epi32(s.i, _mm_setzero_si128());
    p = selectInt(grey, v.i, p);
    q = selectInt(grey, v.i, q);
    t = selectInt(grey, v.i, t);
    const __m128i word = _mm_or_si128(_mm_or_si128(v.i, _mm_slli_epi32(p, 8)),
                                      _mm_or_si128(_mm_slli_epi32(q, 16), _mm_slli_epi32(t, 24)));
    storePixel(static_cast<uint32_t>(_mm_cvtsi128_si32(word)),
               static_cast<uint32_t>(_mm_cvtsi128_si32(sectorInt)), bgr);
    storePixel(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(word, 4))),
               static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sectorInt, 4))), bgr + 3);
}

// Whether both lanes of x lie in [low, high) or, with closed, [low, high].
inline bool bothIn(__m128d x, double low, double high, bool closed) {
    const __m128d top = _mm_set1_pd(high);
    const __m128d under = closed ? _mm_cmple_pd(x, top) : _mm_cmplt_pd(x, top);
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(low)), under)) == 3;
}

// writeTo for two records; false, having done nothing, when a record lies
// outside the ranges of the fast pass.
bool convertPair(const HsvPixel* records, uint8_t* bgr) {
    const RecordPair in = colour::loadRecordPair(records);
    // floor(hue + 0.5) must come out 0..359: hue + 0.5 in [0, 360).
    const __m128d rounding = _mm_add_pd(in.hue, _mm_set1_pd(0.5));
    if (!bothIn(rounding, 0.0, 360.0, false)) return false;
    if (!bothIn(in.saturation, 0.0, 1.0, true) || !bothIn(in.value, 0.0, 1.0, true)) return false;
    const __m128d h = _mm_cvtepi32_pd(_mm_cvttpd_epi32(rounding));
    convertWholePair(h, in.saturation, in.value, bgr);
    return true;
}

// shiftRecord then writeTo for two records; false, having done nothing,
// when a hue lies outside the range of the fast pass.
bool shiftAndConvertPair(const HsvPixel* records, const HsvShift& shift, HsvPixel* adjusted,
                         uint8_t* bgr) {
    const RecordPair in = colour::loadRecordPair(records);
    // floor(hue + 0.5) must come out 0..360: hue + 0.5 in [0, 361).
    const __m128d rounding = _mm_add_pd(in.hue, _mm_set1_pd(0.5));
    if (!bothIn(rounding, 0.0, 361.0, false)) return false;
    // Whole degree plus shift: 0..719, so mod 360 is one conditional
    // subtraction.
    const __m128i turned = _mm_add_epi32(_mm_cvttpd_epi32(rounding), _mm_set1_epi32(shift.hue));
    const __m128i wraps = _mm_cmpgt_epi32(turned, _mm_set1_epi32(359));
    const __m128i wrapped = _mm_sub_epi32(turned, _mm_and_si128(wraps, _mm_set1_epi32(360)));
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    // clampUnit(x) is (0 > x ? 0 : x) then (1 < y ? 1 : y): MAXPD(0, x) and
    // MINPD(1, y) return their second operand on ties and NaN, as it does.
    RecordPair out;
    out.hue = _mm_cvtepi32_pd(wrapped);
    out.saturation =
        _mm_min_pd(one, _mm_max_pd(zero, _mm_add_pd(_mm_set1_pd(shift.saturation), in.saturation)));
    out.value = _mm_min_pd(one, _mm_max_pd(zero, _mm_add_pd(_mm_set1_pd(shift.value), in.value)));
    if (adjusted) colour::storeRecordPair(adjusted, out);
    convertWholePair(out.hue, out.saturation, out.value, bgr);
    return true;
}

#endif

}  // namespace

void hsvRowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        if (convertPair(records + i, bgr + 3 * i)) continue;
        convertRecord(records[i], bgr + 3 * i);
        convertRecord(records[i + 1], bgr + 3 * i + 3);
    }
#endif
    for (; i < count; ++i) convertRecord(records[i], bgr + 3 * i);
}

void shiftHsvRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                      HsvPixel* adjusted, uint8_t* bgr) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        HsvPixel* adjustedPair = adjusted ? adjusted + i : nullptr;
        if (shiftAndConvertPair(records + i, shift, adjustedPair, bgr + 3 * i)) continue;
        shiftAndConvertRecord(records[i], shift, adjustedPair, bgr + 3 * i);
        shiftAndConvertRecord(records[i + 1], shift, adjustedPair ? adjustedPair + 1 : nullptr,
                              bgr + 3 * i + 3);
    }
#endif
    for (; i < count; ++i)
        shiftAndConvertRecord(records[i], shift, adjusted ? adjusted + i : nullptr, bgr + 3 * i);
}

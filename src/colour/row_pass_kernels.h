// The row passes of build, writeTo and Apply, written once for a block of N
// pixels in vector registers and compiled three times: for SSE2 (N = 2) in
// row_pass_sse2.cpp, for AVX2 (N = 4) in row_pass_avx2.cpp, and in plain
// scalar code (N = 1, one double a "vector") in row_pass_scalar.cpp. Each
// includes this file after defining its Lanes: the vector types and the few
// steps that need the instruction set's own loads, stores and conversions.
// Everything here is in an unnamed namespace, so each file has its own copy
// and no AVX2 code can stand in for SSE2 or scalar code at link time.
//
// Every lane computes exactly what the per-pixel functions of
// colour_conversion.cpp (and shiftRecord) compute: the same IEEE double
// operations in the same order on the same operands, and the same
// comparisons, written as lane-wise conditionals (c ? x : y). What is
// arranged differently, and why it is exact:
//
// rgbToHsv
// - r′, g′, b′: for the maximum channel (max − c) is 0 and 0 / diff is +0;
//   for the minimum channel (max − c) is the subtraction that made diff, and
//   diff / diff is exactly 1. Only the middle channel needs a division, so
//   one division serves all three. Where diff is 0 every channel is the
//   maximum and every distance 0, as rgbToHsv sets them.
// - The three hue formulas are all evaluated and the one rgbToHsv's tests
//   pick (red wins a tie, then green) is kept; likewise diff / max is
//   computed everywhere and kept where max is not 0.
//
// hsvToRgb
// - floor(x) is taken as truncation only where x is known not to be
//   negative, where the two agree: x = hue + 0.5 for hues checked to lie in
//   the range below, and saturation × 255 + 0.5 and value × 255 + 0.5 for
//   saturations and values in 0..1. A block holding any record outside those
//   ranges goes through the per-pixel functions instead.
// - After the shift the hue h is a whole number 0..359, so floor(h + 0.5) is
//   h, and floor(h × k60) is h × k60 truncated.
// - f = floor(6h) mod 360 is the position in the sector, and q uses f while
//   t uses 360 − f; each sector takes only one of q and t (the even sectors
//   t, the odd ones q), so one value u is computed with the distance
//   |6h − (720 × pair + 360)| in place of f or 360 − f, pair being h div 120
//   (h × k120 truncated; k120 is k60 halved, so this is the sector halved).
//   These are whole numbers far below 2^53 in doubles, so exact, and the
//   distance equals f in the odd sectors and 360 − f in the even ones for
//   every whole h 0..359 (the tests check all 360). (360u − f) × s in
//   hsvToRgb converts the same whole number to double before multiplying.
// - p and u are 0..255, so they travel packed in one 32-bit word
//   v | p << 8 | u << 16, from which each sector picks its bytes. Where s
//   is 0 a seventh pick takes v for all three channels.
// - Whole numbers below 2^31 are truncated either by a round trip through
//   32-bit integers or, where the instruction set has it, by rounding toward
//   zero in doubles (Lanes::truncate): the same value either way.
// - The hue turn adds and wraps in doubles: whole numbers 0..719, exact.
// - Saturation and value are clamped as max(0, x) then min(1, x), where
//   max(a, b) is a > b ? a : b and min(a, b) is a < b ? a : b: clampUnit's
//   tests in the same order with the same operands, so a -0.0 sum stays
//   -0.0 as there.
#pragma once

#include <cstdint>

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"
#include "colour/hsv_pixel.h"
#include "colour/hsv_shift.h"

namespace {

typedef int32_t Int4 __attribute__((vector_size(16)));

// Byte of the packed word (0 v, 1 p, 2 u) that becomes blue, green and
// red in each sector: hsvToRgb's table of (red, green, blue) = (v, t, p),
// (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q), where u is t in
// the even sectors and q in the odd ones; then the grey of a zero
// saturation, (v, v, v).
constexpr int GREY_PICK = 6;
constexpr uint8_t SECTOR_PICKS[7][3] = {{1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1},
                                        {0, 1, 2}, {2, 1, 0}, {0, 0, 0}};

// 1/120 as k60 halved: h × k120 is exactly (h × k60) / 2, so its truncation
// is the sector halved and truncated, the pair of sectors h lies in.
constexpr double k120 = colour::k60 * 0.5;

// Each of N pixels' three bytes picked from its packed word by its pick (its
// sector, or the grey), lane by lane.
template <int N>
void storePickedBytes(Int4 word, Int4 picks, uint8_t* bgr) {
    for (int k = 0; k < N; ++k, bgr += 3) {
        const uint8_t* pick = SECTOR_PICKS[picks[k]];
        const uint32_t w = static_cast<uint32_t>(word[k]);
        bgr[0] = static_cast<uint8_t>(w >> (8 * pick[0]));
        bgr[1] = static_cast<uint8_t>(w >> (8 * pick[1]));
        bgr[2] = static_cast<uint8_t>(w >> (8 * pick[2]));
    }
}

// The steps that SSE2 and scalar code take with the kernels' own code, for
// their Lanes to inherit: the bytes of each pixel picked one by one, and
// Apply's shifted records stored as any others.
template <class Lanes>
struct LaneWiseSteps {
    static void storePixels(Int4 word, Int4 picks, uint8_t* bgr) { storePickedBytes<Lanes::N>(word, picks, bgr); }
    static const unsigned ADJUSTED_ALIGNMENT = alignof(HsvPixel);
    template <class D>
    static void storeAdjusted(HsvPixel* records, D hue, D saturation, D value) {
        Lanes::storeRecords(records, hue, saturation, value);
    }
    static void finishAdjusted() {}

    // The block steps of table_pass_kernels.h, lane by lane: a block is 2N
    // pixels, lanes 0 .. 2N − 1 of an Int4 (the others stay 0).
    typedef Int4 I;
    // Byte 0 of each of the block's pixels from bgr on, one a lane.
    static Int4 blockBytes(const uint8_t* bgr) {
        if constexpr (2 * Lanes::N == 4) return Int4{bgr[0], bgr[3], bgr[6], bgr[9]};
        return Int4{bgr[0], bgr[3], 0, 0};
    }
    static void loadBlock(const uint8_t* bgr, Int4* blue, Int4* green, Int4* red) {
        *blue = blockBytes(bgr);
        *green = blockBytes(bgr + 1);
        *red = blockBytes(bgr + 2);
    }
    static Int4 gather(const uint32_t* table, Int4 index) {
        Int4 got = {};
        for (int k = 0; k < 2 * Lanes::N; ++k) got[k] = static_cast<int32_t>(table[index[k]]);
        return got;
    }
    static void storeBlock(Int4 word, Int4 picks, uint8_t* bgr) { storePickedBytes<2 * Lanes::N>(word, picks, bgr); }
    // a × b for a and b below 2^15.
    static Int4 productOfSmall(Int4 a, Int4 b) { return a * b; }
    template <class D>
    static D selectNegative(D x, D a, D b) {
        return (x < 0.0) ? a : b;
    }
};

// The shift with its whole degrees as a double, held in locals for the row.
struct DoubleShift {
    double hue;
    double saturation;
    double value;
};

template <class Lanes>
struct RowPass {
    typedef typename Lanes::D D;
    static const int N = Lanes::N;

    // N pixels' channels times k255, as rgbToHsv multiplies them.
    static void channels(const uint8_t* bgr, D* b, D* g, D* r) {
        Int4 blue, green, red;
        Lanes::loadChannels(bgr, &blue, &green, &red);
        *b = Lanes::toDouble(blue) * colour::k255;
        *g = Lanes::toDouble(green) * colour::k255;
        *r = Lanes::toDouble(red) * colour::k255;
    }

    static D distance(D c, D max, D min, D middle) {
        const D one = D{} + 1.0;
        return (c == max) ? D{} : ((c == min) ? one : middle);
    }

    // rgbToHsv for N pixels, into hue, saturation and value.
    static void hsvOf(const uint8_t* bgr, D* hue, D* saturation, D* value) {
        D b, g, r;
        channels(bgr, &b, &g, &r);
        const D max = (r > g) ? ((r > b) ? r : b) : ((g > b) ? g : b);
        const D min = (r < g) ? ((r < b) ? r : b) : ((g < b) ? g : b);
        const D diff = max - min;
        // The channel between the other two (any of equal ones).
        const D mid = (r > g) ? ((g > b) ? g : ((r > b) ? b : r)) : ((r > b) ? r : ((g > b) ? b : g));
        const D middle = (max - mid) / diff;
        const D rd = distance(r, max, min, middle);
        const D gd = distance(g, max, min, middle);
        const D bd = distance(b, max, min, middle);

        const D fromRed = (bd - gd) * 60.0;
        const D fromGreen = ((rd + 2.0) - bd) * 60.0;
        const D fromBlue = ((gd + 4.0) - rd) * 60.0;
        const D picked = (r == max) ? fromRed : ((g == max) ? fromGreen : fromBlue);
        *hue = (picked < 0.0) ? picked + 360.0 : picked;
        *saturation = (max != 0.0) ? diff / max : D{};
        *value = max;
    }

    // rgbToHsv for N pixels, into their records.
    static void toHsv(const uint8_t* bgr, HsvPixel* out) {
        D hue, saturation, value;
        hsvOf(bgr, &hue, &saturation, &value);
        Lanes::storeRecords(out, hue, saturation, value);
    }

    // hsvToRgb for G × N records (G vectors) with whole hues 0..359 and
    // saturations and values in 0..1. Each step is taken for every vector
    // before the next step, so that the processor overlaps their long runs
    // of dependent steps.
    template <int G>
    __attribute__((always_inline)) static void wholeToRgb(const D* h, const D* saturation, const D* value,
                                                          uint8_t* bgr) {
        D s[G], v[G], sixtieths[G], distance[G];
        Int4 vi[G], p[G], u[G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) s[g] = Lanes::truncate(saturation[g] * 255.0 + 0.5);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) v[g] = Lanes::truncate(value[g] * 255.0 + 0.5, &vi[g]);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) sixtieths[g] = h[g] * colour::k60;
        // f in the odd sectors, 360 − f in the even ones: |6h − (720 × pair
        // + 360)|, the whole number that multiplies s in q or in t.
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            distance[g] = Lanes::abs(h[g] * 6.0 - (Lanes::truncate(h[g] * k120) * 720.0 + 360.0));
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) p[g] = Lanes::toInt(((255.0 - s[g]) * v[g]) * colour::k255);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            u[g] = Lanes::toInt(((255.0 - (distance[g] * s[g]) * colour::k360) * v[g]) * colour::k255);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const Int4 packed = vi[g] | (p[g] << 8) | (u[g] << 16);
            // The pick: the sector, or the grey where s is 0.
            const Int4 pick = Lanes::toInt((s[g] == 0.0) ? D{} + double(GREY_PICK) : sixtieths[g]);
            Lanes::storePixels(packed, pick, bgr + 3 * g * N);
        }
    }

    // writeTo for N records; false, having done nothing, when one lies
    // outside the ranges above.
    static bool toRgb(const HsvPixel* records, uint8_t* bgr) {
        D hue, saturation, value;
        Lanes::loadRecords(records, &hue, &saturation, &value);
        // floor(hue + 0.5) must come out 0..359: hue + 0.5 in [0, 360).
        const D rounding = hue + 0.5;
        if (!Lanes::all((rounding >= 0.0) & (rounding < 360.0) & (saturation >= 0.0) &
                        (saturation <= 1.0) & (value >= 0.0) & (value <= 1.0)))
            return false;
        const D h = Lanes::truncate(rounding);
        wholeToRgb<1>(&h, &saturation, &value, bgr);
        return true;
    }

    // shiftRecord for G × N records (G vectors): unshifted holds their hues,
    // saturation and value their saturations and values, shifted in place;
    // hue gets the shifted hues. False, having done nothing, when a hue lies
    // outside the range of the fast pass. The hues of all G vectors are
    // tested at once and each step is taken for all of them before the next.
    template <int G>
    __attribute__((always_inline)) static bool turn(const D* unshifted, const DoubleShift& shift, D* hue,
                                                    D* saturation, D* value) {
        D rounding[G];
        for (int g = 0; g < G; ++g) rounding[g] = unshifted[g] + 0.5;
        // floor(hue + 0.5) must come out 0..360: hue + 0.5 in [0, 361).
        auto inside = (rounding[0] >= 0.0) & (rounding[0] < 361.0);
        for (int g = 1; g < G; ++g) inside = inside & (rounding[g] >= 0.0) & (rounding[g] < 361.0);
        if (!Lanes::all(inside)) return false;
        for (int g = 0; g < G; ++g) {
            // Whole degree plus a shift of 0..359: 0..719, so mod 360 is one
            // conditional subtraction.
            const D turned = Lanes::truncate(rounding[g]) + shift.hue;
            hue[g] = (turned >= 360.0) ? turned - 360.0 : turned;
        }
        for (int g = 0; g < G; ++g) saturation[g] = Lanes::clampUnit(shift.saturation + saturation[g]);
        for (int g = 0; g < G; ++g) value[g] = Lanes::clampUnit(shift.value + value[g]);
        return true;
    }

    // shiftRecord for G × N records (G vectors) into hue, saturation and
    // value, each shifted record also stored at adjusted unless that is
    // null (Lanes::storeAdjusted); false, having done nothing, when a hue
    // lies outside the range of the fast pass (see turn).
    template <int G>
    __attribute__((always_inline)) static bool shift(const HsvPixel* records, const DoubleShift& shift,
                                                     HsvPixel* adjusted, D* hue, D* saturation, D* value) {
        D unshifted[G];
        for (int g = 0; g < G; ++g) Lanes::loadRecords(records + g * N, &unshifted[g], &saturation[g], &value[g]);
        if (!turn<G>(unshifted, shift, hue, saturation, value)) return false;
        if (adjusted)
            for (int g = 0; g < G; ++g) Lanes::storeAdjusted(adjusted + g * N, hue[g], saturation[g], value[g]);
        return true;
    }

    // rgbToHsv, shiftRecord and hsvToRgb for G × N pixels in place, the
    // records only in registers; false, having done nothing, when a hue lies
    // outside the range of the fast pass. Every pixel is read before any is
    // written.
    template <int G>
    __attribute__((always_inline)) static bool shiftPixels(uint8_t* bgr, const DoubleShift& shift) {
        D unshifted[G], hue[G], saturation[G], value[G];
        for (int g = 0; g < G; ++g) hsvOf(bgr + 3 * g * N, &unshifted[g], &saturation[g], &value[g]);
        if (!turn<G>(unshifted, shift, hue, saturation, value)) return false;
        wholeToRgb<G>(hue, saturation, value, bgr);
        return true;
    }
};

// The per-pixel functions for what the blocks leave.
inline void plainToRgb(const HsvPixel& record, uint8_t* bgr) {
    int red, green, blue;
    hsvToRgb(record.hue, record.saturation, record.value, &red, &green, &blue);
    bgr[2] = static_cast<uint8_t>(red);
    bgr[1] = static_cast<uint8_t>(green);
    bgr[0] = static_cast<uint8_t>(blue);
}

inline void plainShiftToRgb(const HsvPixel& record, const HsvShift& shift, HsvPixel* adjusted,
                            uint8_t* bgr) {
    HsvPixel shifted = record;
    shiftRecord(&shifted, shift);
    if (adjusted) *adjusted = shifted;
    plainToRgb(shifted, bgr);
}

// The whole adjustment of count pixels in place, one at a time.
inline void plainShiftPixels(uint8_t* bgr, uint32_t count, const HsvShift& shift) {
    for (uint32_t k = 0; k < count; ++k, bgr += 3) {
        HsvPixel record;
        rgbToHsv(bgr[2], bgr[1], bgr[0], &record);
        plainShiftToRgb(record, shift, nullptr, bgr);
    }
}

template <class Lanes>
void rowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out) {
    const uint32_t n = Lanes::N;
    uint32_t i = 0;
    for (; i + n <= count; i += n) RowPass<Lanes>::toHsv(bgr + 3 * i, out + i);
    for (; i < count; ++i) rgbToHsv(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i], out + i);
}

template <class Lanes>
void rowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr) {
    const uint32_t n = Lanes::N;
    uint32_t i = 0;
    for (; i + n <= count; i += n) {
        if (RowPass<Lanes>::toRgb(records + i, bgr + 3 * i)) continue;
        for (uint32_t k = i; k < i + n; ++k) plainToRgb(records[k], bgr + 3 * k);
    }
    for (; i < count; ++i) plainToRgb(records[i], bgr + 3 * i);
}

// How far ahead of the records being shifted their lines are asked for:
// the hardware's own prefetching alone leaves the pass waiting on memory.
constexpr uint32_t PREFETCH_RECORDS = 256;
// Blocks of two vectors in a piece: the shifted records of a piece (1.5 KiB
// for AVX2) wait in the first-level cache for their conversion.
constexpr int PIECE_BLOCKS = 8;

// The records from i on in pieces of up to PIECE_BLOCKS blocks of two
// vectors, while whole blocks remain; the index after the last. A piece is
// first shifted block by block, its records stored and kept in arrays (or a
// block holding a record outside the fast pass's ranges goes whole through
// the per-pixel functions), then converted block by block: each loop is
// short enough for the processor to run several of its blocks at once.
template <class Lanes>
uint32_t shiftedPiecesToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                            HsvPixel* adjusted, uint8_t* bgr, uint32_t i) {
    typedef typename Lanes::D D;
    const uint32_t n = 2 * Lanes::N;
    const DoubleShift blockShift = {static_cast<double>(shift.hue), shift.saturation, shift.value};
    D hue[2 * PIECE_BLOCKS], saturation[2 * PIECE_BLOCKS], value[2 * PIECE_BLOCKS];
    bool plain[PIECE_BLOCKS];
    while (i + n <= count) {
        const uint32_t whole = (count - i) / n;
        const int blocks = whole < PIECE_BLOCKS ? static_cast<int>(whole) : PIECE_BLOCKS;
        for (int b = 0; b < blocks; ++b) {
            const uint32_t k = i + b * n;
            const uintptr_t ahead = reinterpret_cast<uintptr_t>(records + k) + PREFETCH_RECORDS * sizeof(HsvPixel);
            for (uint32_t line = 0; line < n * sizeof(HsvPixel); line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + line), 0, 2);
            plain[b] = !RowPass<Lanes>::template shift<2>(records + k, blockShift, adjusted ? adjusted + k : nullptr,
                                                         hue + 2 * b, saturation + 2 * b, value + 2 * b);
            if (plain[b])
                for (uint32_t j = k; j < k + n; ++j)
                    plainShiftToRgb(records[j], shift, adjusted ? adjusted + j : nullptr, bgr + 3 * j);
        }
        for (int b = 0; b < blocks; ++b)
            if (!plain[b])
                RowPass<Lanes>::template wholeToRgb<2>(hue + 2 * b, saturation + 2 * b, value + 2 * b,
                                                       bgr + 3 * (i + b * n));
        i += blocks * n;
    }
    return i;
}

// The per-pixel functions up to the first record whose adjusted place
// Lanes::storeAdjusted can take (adjusted null: none); pieces of pairs of
// vectors; one vector; the per-pixel functions for the last records.
template <class Lanes>
void shiftedRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                     HsvPixel* adjusted, uint8_t* bgr) {
    uint32_t i = 0;
    if (adjusted)
        for (; i < count && reinterpret_cast<uintptr_t>(adjusted + i) % Lanes::ADJUSTED_ALIGNMENT != 0; ++i)
            plainShiftToRgb(records[i], shift, adjusted + i, bgr + 3 * i);
    i = shiftedPiecesToRgb<Lanes>(records, count, shift, adjusted, bgr, i);
    if (i + Lanes::N <= count) {
        const DoubleShift blockShift = {static_cast<double>(shift.hue), shift.saturation, shift.value};
        typename Lanes::D hue, saturation, value;
        if (RowPass<Lanes>::template shift<1>(records + i, blockShift, adjusted ? adjusted + i : nullptr, &hue,
                                              &saturation, &value))
            RowPass<Lanes>::template wholeToRgb<1>(&hue, &saturation, &value, bgr + 3 * i);
        else
            for (uint32_t k = i; k < i + Lanes::N; ++k)
                plainShiftToRgb(records[k], shift, adjusted ? adjusted + k : nullptr, bgr + 3 * k);
        i += Lanes::N;
    }
    for (; i < count; ++i) plainShiftToRgb(records[i], shift, adjusted ? adjusted + i : nullptr, bgr + 3 * i);
    Lanes::finishAdjusted();
}

// rgbToHsv, shiftRecord and hsvToRgb for each of count pixels in place, the
// batch tool's pass, with the records only in registers and small arrays.
// Pieces of up to PIECE_BLOCKS blocks of two vectors, as the shift above:
// each block of a piece is converted to HSV and shifted, then each is
// converted back (a block the fast pass leaves takes the per-pixel
// functions); then one vector, then the per-pixel functions for the last
// pixels. Every pixel of a piece is read before any of it is written.
template <class Lanes>
void shiftedPixelRow(uint8_t* bgr, uint32_t count, const HsvShift& shift) {
    typedef typename Lanes::D D;
    typedef RowPass<Lanes> Pass;
    const uint32_t n = Lanes::N;
    const DoubleShift blockShift = {static_cast<double>(shift.hue), shift.saturation, shift.value};
    D hue[2 * PIECE_BLOCKS], saturation[2 * PIECE_BLOCKS], value[2 * PIECE_BLOCKS];
    bool plain[PIECE_BLOCKS];
    uint32_t i = 0;
    while (i + 2 * n <= count) {
        const uint32_t whole = (count - i) / (2 * n);
        const int blocks = whole < PIECE_BLOCKS ? static_cast<int>(whole) : PIECE_BLOCKS;
        for (int b = 0; b < blocks; ++b) {
            const uint8_t* at = bgr + 3 * (i + b * 2 * n);
            D unshifted[2];
            for (int g = 0; g < 2; ++g)
                Pass::hsvOf(at + 3 * g * n, &unshifted[g], &saturation[2 * b + g], &value[2 * b + g]);
            plain[b] = !Pass::template turn<2>(unshifted, blockShift, hue + 2 * b, saturation + 2 * b, value + 2 * b);
        }
        for (int b = 0; b < blocks; ++b) {
            uint8_t* at = bgr + 3 * (i + b * 2 * n);
            if (plain[b])
                plainShiftPixels(at, 2 * n, shift);
            else
                Pass::template wholeToRgb<2>(hue + 2 * b, saturation + 2 * b, value + 2 * b, at);
        }
        i += blocks * 2 * n;
    }
    for (; i + n <= count; i += n)
        if (!Pass::template shiftPixels<1>(bgr + 3 * i, blockShift)) plainShiftPixels(bgr + 3 * i, n, shift);
    plainShiftPixels(bgr + 3 * i, count - i, shift);
}

}  // namespace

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
// - f = floor(6h) mod 360 is formed as h × 6 − sector × 360 in doubles: whole
//   numbers far below 2^53, so exact, and the remainder because the sector is
//   h div 60 for every whole h 0..359 (the tests check all 360).
// - p, q and t are 0..255, so they travel packed in one 32-bit word
//   v | p << 8 | q << 16 | t << 24, from which each sector picks its bytes.
//   Where s is 0 a seventh pick takes v for all three channels.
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

// Byte of the packed word (0 v, 1 p, 2 q, 3 t) that becomes blue, green and
// red in each sector: hsvToRgb's table of (red, green, blue) = (v, t, p),
// (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q); then the grey of
// a zero saturation, (v, v, v).
constexpr int GREY_PICK = 6;
constexpr uint8_t SECTOR_PICKS[7][3] = {{1, 3, 0}, {1, 0, 2}, {3, 0, 1}, {0, 2, 1},
                                        {0, 1, 3}, {2, 1, 0}, {0, 0, 0}};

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

    // rgbToHsv for N pixels.
    static void toHsv(const uint8_t* bgr, HsvPixel* out) {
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
        D hue = (r == max) ? fromRed : ((g == max) ? fromGreen : fromBlue);
        hue = (hue < 0.0) ? hue + 360.0 : hue;
        const D saturation = (max != 0.0) ? diff / max : D{};
        Lanes::storeRecords(out, hue, saturation, max);
    }

    // hsvToRgb for N records with whole hues 0..359 and saturations and
    // values in 0..1.
    static void wholeToRgb(D h, D saturation, D value, uint8_t* bgr) {
        const D s = Lanes::truncate(saturation * 255.0 + 0.5);
        Int4 vi;
        const D v = Lanes::truncate(value * 255.0 + 0.5, &vi);
        const D sixtieths = h * colour::k60;
        const D sector = Lanes::truncate(sixtieths);
        const D f = h * 6.0 - sector * 360.0;

        const Int4 p = Lanes::toInt(((255.0 - s) * v) * colour::k255);
        const Int4 q = Lanes::toInt(((255.0 - (f * s) * colour::k360) * v) * colour::k255);
        const Int4 t = Lanes::toInt(((255.0 - ((360.0 - f) * s) * colour::k360) * v) * colour::k255);
        const Int4 packed = vi | (p << 8) | (q << 16) | (t << 24);
        // The pick: the sector, or the grey where s is 0.
        const Int4 pick = Lanes::toInt((s == 0.0) ? D{} + double(GREY_PICK) : sixtieths);
        Lanes::storePixels(packed, pick, bgr);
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
        wholeToRgb(Lanes::truncate(rounding), saturation, value, bgr);
        return true;
    }

    // shiftRecord, then writeTo, for G × N records (G vectors); false,
    // having done nothing, when a hue lies outside the range of the fast
    // pass. With G = 2 the hues of both vectors are tested at once and each
    // step of the shift is taken for both before either goes back to
    // pixels, so that the processor overlaps their two long runs of
    // dependent steps. Inlined into the loop over the blocks, where the
    // shift stays in registers.
    template <int G>
    __attribute__((always_inline)) static bool shiftToRgb(const HsvPixel* records, const DoubleShift& shift,
                                                          HsvPixel* adjusted, uint8_t* bgr) {
        D rounding[G], saturation[G], value[G];
        for (int g = 0; g < G; ++g) {
            D hue;
            Lanes::loadRecords(records + g * N, &hue, &saturation[g], &value[g]);
            rounding[g] = hue + 0.5;
        }
        // floor(hue + 0.5) must come out 0..360: hue + 0.5 in [0, 361).
        auto inside = (rounding[0] >= 0.0) & (rounding[0] < 361.0);
        for (int g = 1; g < G; ++g) inside = inside & (rounding[g] >= 0.0) & (rounding[g] < 361.0);
        if (!Lanes::all(inside)) return false;
        D hue[G];
        for (int g = 0; g < G; ++g) {
            // Whole degree plus a shift of 0..359: 0..719, so mod 360 is one
            // conditional subtraction.
            const D turned = Lanes::truncate(rounding[g]) + shift.hue;
            hue[g] = (turned >= 360.0) ? turned - 360.0 : turned;
        }
        for (int g = 0; g < G; ++g) saturation[g] = Lanes::clampUnit(shift.saturation + saturation[g]);
        for (int g = 0; g < G; ++g) value[g] = Lanes::clampUnit(shift.value + value[g]);
        if (adjusted)
            for (int g = 0; g < G; ++g)
                Lanes::storeRecords(adjusted + g * N, hue[g], saturation[g], value[g]);
        for (int g = 0; g < G; ++g) wholeToRgb(hue[g], saturation[g], value[g], bgr + 3 * g * N);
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

// The records from i on in blocks of G vectors while whole blocks remain;
// the index after the last.
template <class Lanes, int G>
uint32_t shiftedBlocksToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                            HsvPixel* adjusted, uint8_t* bgr, uint32_t i) {
    const uint32_t n = G * Lanes::N;
    const DoubleShift blockShift = {static_cast<double>(shift.hue), shift.saturation, shift.value};
    for (; i + n <= count; i += n) {
        if (RowPass<Lanes>::template shiftToRgb<G>(records + i, blockShift, adjusted ? adjusted + i : nullptr,
                                                   bgr + 3 * i))
            continue;
        for (uint32_t k = i; k < i + n; ++k)
            plainShiftToRgb(records[k], shift, adjusted ? adjusted + k : nullptr, bgr + 3 * k);
    }
    return i;
}

// Pairs of vectors, then one vector, then the per-pixel functions for the
// last records.
template <class Lanes>
void shiftedRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                     HsvPixel* adjusted, uint8_t* bgr) {
    uint32_t i = shiftedBlocksToRgb<Lanes, 2>(records, count, shift, adjusted, bgr, 0);
    i = shiftedBlocksToRgb<Lanes, 1>(records, count, shift, adjusted, bgr, i);
    for (; i < count; ++i) plainShiftToRgb(records[i], shift, adjusted ? adjusted + i : nullptr, bgr + 3 * i);
}

}  // namespace

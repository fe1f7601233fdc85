// The batch tool's records-free pass with an RgbShiftTable (see
// rgb_shift_table.h), written once for blocks of two vectors of N doubles
// (2N pixels, whose integers share one vector of 2N 32-bit lanes) and
// compiled with the other row passes for SSE2, AVX2 and scalar code: each
// of row_pass_sse2.cpp, row_pass_avx2.cpp and row_pass_scalar.cpp includes
// this file after row_pass_kernels.h and gives its Lanes the block steps
// (Lanes::I, loadBlock, toDoubles, toInts, gather, productOfSmall,
// storeBlock, selectNegative).
//
// For each pixel: the maximum, minimum and middle channel bytes as
// integers; v, p and 6s from the levels table by maximum and minimum;
// rgbToHsv's hue in doubles and its floor(hue + 0.5); in integers the turn,
// the sector and the distance (below); u = ((255 − (distance × s) × k360) ×
// v) × k255 truncated, as hsvToRgb's q or t; the three bytes picked from
// v | p << 8 | u << 16 by the sector, or v three times where s is 0. The
// whole numbers are far below 2^31, and distance × s is the product that
// hsvToRgb converts to double.
//
// The hue is rgbToHsv's to the bit, though computed differently:
// - max, min and the middle byte times k255 are rgbToHsv's maximum, minimum
//   and middle of r', g', b' (multiplying by k255 keeps the bytes' order);
//   m = (max − mid) / diff is the middle channel's distance, the maximum
//   channel's is 0 and the minimum's 1 (see row_pass_kernels.h).
// - With Y = 0, 2 or 4 where red, green or blue is the maximum (red wins a
//   tie, then green, as in rgbToHsv), its hue is ((m + Y) − 1) × 60 where
//   the minimum channel follows the maximum in the turn red, green, blue,
//   red, and ((1 + Y) − m) × 60 where it does not, before 360 is added to
//   a negative one. Where two channels tie for the minimum m is 1 and both
//   forms give Y × 60; where the maximum ties with the middle, m is 0.
// - The minimum follows the maximum where (r < g) ^ (g < b) ^ (r < b)
//   holds: for distinct bytes, exactly where their order, largest first, is
//   an odd permutation of red, green, blue; where two tie for the maximum
//   it picks the form of the one rgbToHsv takes; where two tie for the
//   minimum both forms give the same hue (the tests run the whole cube).
// - yn is Y where the minimum does not follow and ~Y = −(Y + 1) where it
//   does; t = yn + 1 is then 1 + Y or −Y, exactly, and w = m − t is
//   −((1 + Y) − m) or m + Y, each rounded once as rgbToHsv's sums are
//   (rounding to nearest is symmetric). The hue is −w or w − 1 by the sign
//   of yn. −w is −0.0 where rgbToHsv has +0.0; both give the whole hue 0.
// - A grey (diff 0) has the hue 0, as rgbToHsv sets it.
//
// The rest of shiftRecord and hsvToRgb in integers, for the whole hue H
// (0..360) turned by the shift (0..359) into h (0..359):
// - h = H + shift less 360 where that is 360 or more: the sum mod 360.
// - The sector floor(h × k60) is h / 60 truncated (row_pass_test checks
//   it for every h), here (h × 1093) >> 16: 1093 / 2^16 exceeds 1/60 by
//   less than 2^-16, which adds less than 0.005 to h / 60, and h / 60 lies
//   at least 1/60 below the next whole number.
// - The distance, f in the odd sectors and 360 − f in the even ones
//   (row_pass_kernels.h), is |6h − (720 × pair + 360)|; divided by 6, |h −
//   (120 × pair + 60)|, pair being the sector halved. It multiplies 6s.
#pragma once

#include <cstdint>

#include "colour/colour_constants.h"
#include "colour/rgb_shift_table.h"

namespace {

template <class Lanes>
struct TablePass {
    typedef typename Lanes::D D;
    typedef typename Lanes::I I;

    static I maxOf(I a, I b) { return (a > b) ? a : b; }
    static I minOf(I a, I b) { return (a < b) ? a : b; }

    // yn of the block's pixels from their channel bytes (see above).
    static I hueForm(I red, I green, I blue) {
        const I redBelowGreen = red < green, greenBelowBlue = green < blue, redBelowBlue = red < blue;
        const I follows = (redBelowGreen ^ greenBelowBlue) ^ redBelowBlue;
        const I two = I{} + 2, four = I{} + 4;
        // 0 where red is the maximum, else 4 where blue is above green, else 2.
        const I y = (redBelowGreen | redBelowBlue) & (greenBelowBlue ? four : two);
        return y ^ follows;
    }

    // rgbToHsv's hue plus 0.5 for N pixels, m their middle distances, yn as
    // above, diff max − min: truncated it is floor(hue + 0.5), the sum being
    // at least 0.5.
    static D hueRounding(D m, D yn, D diff) {
        const D w = m - (yn + 1.0);
        const D hue = Lanes::selectNegative(yn, w - 1.0, -w) * 60.0;
        const D wrapped = (hue < 0.0) ? hue + 360.0 : hue;
        return ((diff == 0.0) ? D{} : wrapped) + 0.5;
    }

    // The first half of a block: its levels entries and its whole hues.
    static void analyse(const uint8_t* bgr, const uint32_t* levelsTable, I* levels, I* wholeHues) {
        I blue, green, red;
        Lanes::loadBlock(bgr, &blue, &green, &red);
        const I upper = maxOf(red, green), lower = minOf(red, green);
        const I max = maxOf(upper, blue), min = minOf(lower, blue);
        const I mid = maxOf(lower, minOf(upper, blue));
        *levels = Lanes::gather(levelsTable, (max << 8) | min);
        D mx[2], mn[2], md[2], yn[2], rounding[2];
        Lanes::toDoubles(max, &mx[0], &mx[1]);
        Lanes::toDoubles(min, &mn[0], &mn[1]);
        Lanes::toDoubles(mid, &md[0], &md[1]);
        Lanes::toDoubles(hueForm(red, green, blue), &yn[0], &yn[1]);
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const D top = mx[h] * colour::k255;
            const D diff = top - mn[h] * colour::k255;
            rounding[h] = hueRounding((top - md[h] * colour::k255) / diff, yn[h], diff);
        }
        *wholeHues = Lanes::toInts(rounding[0], rounding[1]);
    }

    // u of N pixels from distance × s and v.
    static D u(D distanceTimesS, D v) { return ((255.0 - distanceTimesS * colour::k360) * v) * colour::k255; }

    // The second half of a block: the turn of its whole hues, its sectors
    // and distances (see above), u, and its pixels.
    static void render(I levels, I wholeHues, int hueShift, uint8_t* bgr) {
        const I sum = wholeHues + hueShift;
        const I turned = (sum >= 360) ? sum - 360 : sum;
        const I sector = Lanes::productOfSmall(turned, I{} + 1093) >> 16;
        const I offset = turned - ((sector >> 1) * 120 + 60);
        const I distance = (offset < 0) ? -offset : offset;
        const I sixS = levels >> 16;
        D product[2], v[2];
        Lanes::toDoubles(Lanes::productOfSmall(distance, sixS), &product[0], &product[1]);
        Lanes::toDoubles(levels & 255, &v[0], &v[1]);
        const I us = Lanes::toInts(u(product[0], v[0]), u(product[1], v[1]));
        const I word = (levels & 0xFFFF) | (us << 16);
        Lanes::storeBlock(word, (sixS == 0) ? I{} + GREY_PICK : sector, bgr);
    }
};

// Blocks in a piece: the first halves of a piece's blocks run one after
// another, then the second halves, each loop short enough for the
// processor to overlap several of its blocks (a whole block's chain of
// dependent steps, with its table lookup and its division, is too long for
// that: one block at a time takes a third longer).
constexpr int TABLE_PIECE_BLOCKS = 16;

// shiftRgbRow with table.levels for count pixels in place: pieces of whole
// blocks, every pixel of a piece read before any is written, then the
// per-pixel functions for the last pixels.
template <class Lanes>
void tablePassRow(uint8_t* bgr, uint32_t count, const RgbShiftTable& table) {
    typedef TablePass<Lanes> Pass;
    typedef typename Lanes::I I;
    const uint32_t n = 2 * Lanes::N;
    I levels[TABLE_PIECE_BLOCKS], wholeHues[TABLE_PIECE_BLOCKS];
    uint32_t i = 0;
    while (i + n <= count) {
        const uint32_t whole = (count - i) / n;
        const int blocks = whole < TABLE_PIECE_BLOCKS ? static_cast<int>(whole) : TABLE_PIECE_BLOCKS;
        uint8_t* piece = bgr + 3 * i;
        for (int b = 0; b < blocks; ++b) Pass::analyse(piece + 3 * n * b, table.levels, &levels[b], &wholeHues[b]);
        for (int b = 0; b < blocks; ++b) Pass::render(levels[b], wholeHues[b], table.shift.hue, piece + 3 * n * b);
        i += blocks * n;
    }
    plainShiftPixels(bgr + 3 * i, count - i, table.shift);
}

}  // namespace

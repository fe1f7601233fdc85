// The batch tool's records-free pass (shiftRgbRow) prepared for one shift
// and one picture. Of what rgbToHsv, shiftRecord and hsvToRgb make of a
// pixel, the shifted value and saturation as whole numbers v and s, and p,
// depend on its maximum and minimum channel bytes alone: a table built once
// per picture holds them for every pair, in place of a division, two
// roundings and a chain of products per pixel (table_pass_kernels.h).
//
//   RgbShiftTable table;
//   table.setUp(makeHsvShift(hue, saturation, value), pixels);
//   shiftRgbRow(row, width, table);  // from any number of threads at once
//   table.release();
#pragma once

#include <cstdint>

#include "colour/hsv_shift.h"

class RgbShiftTable {
public:
    // Building the table costs about what it saves on this many pixels in
    // the fastest pass, with AVX2 (the benchmarks records_free and
    // records_free_no_table; docs/performance.md, "The batch tool's table");
    // smaller pictures go through the pass without it.
    static const uint32_t MIN_PIXELS = 1u << 17;

    // Entry max << 8 | min (channel bytes, min <= max; the others stay 0):
    // bits 0-7 v, 8-15 p, 16-31 6 × s.
    static const uint32_t LEVELS = 1u << 16;

    RgbShiftTable();
    RgbShiftTable(const RgbShiftTable&) = delete;
    RgbShiftTable& operator=(const RgbShiftTable&) = delete;

    // Frees any previous table and prepares the pass for shift (hue 0..359)
    // over a picture of pixels pixels: with the table from MIN_PIXELS
    // pixels on, without it below, or when its block cannot be had (the
    // pass then computes everything; the bytes are the same).
    void setUp(const HsvShift& shift, uint64_t pixels);
    // Frees the table and sets levels null, so that the pass goes without
    // it. Safe without a table and more than once.
    void release();

    HsvShift shift;
    uint32_t* levels;  // owned; LEVELS entries, or null: no table
};

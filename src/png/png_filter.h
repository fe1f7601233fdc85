// The tool's own copy of the filter choice of libpng 1.6's writer, so that
// rows can be filtered on the conversion threads and still give the bytes
// libpng's writer gives (libpng does not export its choice).
//
// libpng's default: no filter at all for palette pictures and depths under
// 8 (png_write_IHDR), else all five; a picture one row high loses up,
// average and Paeth, one pixel wide loses sub, average and Paeth
// (png_write_start_row). Each row then takes, among the filters left, the
// one whose bytes have the least sum of magnitudes, a byte v counting as
// v < 128 ? v : 256 - v; a tie keeps the earlier of none, sub, up, average,
// Paeth (png_write_find_filter).
//
//   const PngFilterRule rule = pngFilterRuleFor(width, height, bitDepth, colourType);
//   filterPngRow(rule, row, prior, rowBytes, out);   // prior: null for the top row
#pragma once

#include <cstddef>
#include <cstdint>

// The filters a picture may use, as libpng's PNG_FILTER_NONE ... PNG_FILTER_PAETH
// number them (png.h is not included here).
enum PngFilterBits {
    PNG_ROW_FILTER_NONE = 0x08,
    PNG_ROW_FILTER_SUB = 0x10,
    PNG_ROW_FILTER_UP = 0x20,
    PNG_ROW_FILTER_AVG = 0x40,
    PNG_ROW_FILTER_PAETH = 0x80,
};

// What libpng's writer allows a picture (its do_filter once pruned) and the
// bytes a pixel takes for filtering (at least 1).
struct PngFilterRule {
    unsigned filters;  // PngFilterBits; never empty
    unsigned bytesPerPixel;
};

// bitDepth 1, 2, 4, 8 or 16 and a colour type of IHDR (png_codec.h's
// PngColourType); width and height at least 1.
PngFilterRule pngFilterRuleFor(uint32_t width, uint32_t height, int bitDepth, int colourType);

// The filter-type byte and the filtered bytes of row (rowBytes bytes, packed
// as the file holds them) into out (rowBytes + 1 bytes, not overlapping
// row or prior). prior is the unfiltered row above, or null for the top row
// (libpng's row of zeros). rowBytes is at least 1 and below SIZE_MAX / 128,
// where libpng gives up comparing and takes no filter (the tool's rows, at
// most a million pixels of 4 bytes, are far below it in every build).
void filterPngRow(const PngFilterRule& rule, const uint8_t* row, const uint8_t* prior, size_t rowBytes,
                  uint8_t* out);

// count samples of one byte each packed at bitDepth 1, 2 or 4, high bits
// first, into (count × bitDepth + 7) / 8 bytes, the last padded with zero
// bits: what png_set_packing gives libpng's writer. As libpng packs them, a
// sample at depth 1 is 1 when not zero, and at depth 2 or 4 keeps its low
// bits.
void packPngSamples(const uint8_t* samples, uint32_t count, int bitDepth, uint8_t* out);

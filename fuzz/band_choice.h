// Which bands of a picture a fuzz target decodes, so that the work of one
// input stays bounded whatever size its headers claim (an RLE8 stream of a
// few bytes may describe gigabytes): every band of a picture of at most
// MAX_FUZZ_PIXELS pixels; of a larger one the first and the last band
// (uncompressed rows, which can be read in any order) or the first bands
// up to MAX_FUZZ_PIXELS pixels' worth of rows (an RLE8 stream, which is only
// read forwards). So the header check and the first rows run for every
// layout it accepts, however large.
//
//   for (int32_t band = nextChosenBand(layout, rows, bands, -1); band < bands;
//        band = nextChosenBand(layout, rows, bands, band)) ...
#pragma once

#include <cstdint>

#include "cli/band_plan.h"
#include "image/bmp_header.h"

// The largest picture decoded whole, and compared with DibImage's decode.
const uint64_t MAX_FUZZ_PIXELS = 1u << 16;

// Rows longer than this are not decoded at all. The row decoders make only
// whole rows of the layout's width, and the longest row the header check
// takes (178,956,969 pixels: 537 MB) is too large for one buffer of a
// fuzzing run (-malloc_limit_mb) or of a replay in the 32-bit Windows build;
// a row of a narrower layout made up for the purpose would be no row the
// reader meets. Every row the batch tool takes is decoded.
const uint32_t MAX_FUZZ_ROW_BYTES = 4u << 20;
static_assert(3 * static_cast<uint64_t>(MAX_STREAM_WIDTH) + 3 <= MAX_FUZZ_ROW_BYTES,
              "every row of a picture the batch tool takes is decoded");

inline bool isSmallPicture(const BmpLayout& layout) {
    return static_cast<uint64_t>(layout.width) * static_cast<uint32_t>(layout.height) <= MAX_FUZZ_PIXELS;
}

// Bands of bandRows rows (the last one perhaps fewer) that the picture takes.
inline int32_t bandsOf(const BmpLayout& layout, int32_t bandRows) {
    return static_cast<int32_t>((static_cast<int64_t>(layout.height) + bandRows - 1) / bandRows);
}

// The band to decode after band (-1 before the first), or bands when none
// is left.
inline int32_t nextChosenBand(const BmpLayout& layout, int32_t bandRows, int32_t bands, int32_t band) {
    if (layout.pixelStride > MAX_FUZZ_ROW_BYTES || band + 1 >= bands) return bands;
    if (band < 0 || isSmallPicture(layout)) return band + 1;
    if (layout.encoding != BMP_RLE8) return bands - 1;  // from the first band straight to the last
    const uint64_t rowsDecoded = static_cast<uint64_t>(band + 1) * static_cast<uint32_t>(bandRows);
    return rowsDecoded * layout.pixelStride < 3 * MAX_FUZZ_PIXELS ? band + 1 : bands;
}

// One small known picture, written as each variant of the BMP format that
// the reader takes: every header size, bit fields in several orders, RLE8
// with every escape and with runs past the rows' ends, top-down rows. A
// writer of the tests' own, so that the reader is checked against files it
// did not make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_builder.h"

// What an RLE8 stream does behind the last pixel it sets in a row or in the
// picture.
enum Rle8Ending {
    RLE8_END_OF_PICTURE,  // the end-of-picture escape
    RLE8_DATA_ENDS,       // nothing: the file ends
    RLE8_EXTRA_LINES,     // end-of-line escapes behind the last row, then end of picture
    RLE8_PAST_ROW_ENDS,   // rows written 3 pixels wider, to a stored width of 16 (their first
                          // pixels again): runs and absolute runs past each row's end; then
                          // end of picture
};

struct BmpVariant {
    const char* name;
    uint32_t headerBytes;  // 12 (OS/2 1.x), 40, 52, 56, 64 (OS/2 2.x), 108 or 124
    uint16_t bits;         // 8, 16, 24 or 32
    uint32_t compression;  // 0, 1 (RLE8), 3 (bit fields) or 6 (with an alpha mask)
    uint32_t masks[4];     // red, green, blue, alpha; for compression 3 and 6
    bool topDown;
    Rle8Ending ending;     // RLE8 only
    uint32_t gap;          // bytes between the colour table and the pixel data
};

// Every variant above, once each way it can differ.
extern const std::vector<BmpVariant> BMP_VARIANTS;

// The picture: 13 × 7 pixels of 16 palette colours, with runs, single
// pixels, blank stretches (entry 0, which is not black) and blank rows.
int32_t variantWidth();
int32_t variantHeight();

// The known picture written as variant v, or as the variant named name.
Bytes writeVariant(const BmpVariant& v);
Bytes variantFile(const std::string& name);
const BmpVariant* findVariant(const std::string& name);

// The picture as a plain 24-bit file of the colours variant v can hold: each
// channel cut to its mask's width and widened back as the reader widens it.
Bytes plainVariant(const BmpVariant& v);

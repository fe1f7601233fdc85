// Converts the pixel data that a BmpLayout describes into the image's 24-bit
// bottom-up rows, a band of rows at a time, so that a caller can work
// through a picture band by band. Bands come bottom row first, each one
// starting where the last one ended (an RLE8 stream is only read forwards).
#pragma once

#include <cstdint>

#include "image/bmp_header.h"

class BmpRowDecoder {
public:
    // Set-up: the checked layout of file (size bytes), read from its first
    // band on. The decoder keeps pointers to both.
    void start(const BmpLayout& layout, const uint8_t* file, uint32_t size);

    // Rows firstRow .. endRow - 1 of the image (row 0 is the bottom one)
    // into dst, which holds endRow - firstRow rows of dstStride bytes. Row
    // padding is left as it is in dst, except for 24-bit files, whose rows
    // are copied with the file's own padding. False for a damaged file: a
    // palette index whose entry lies beyond the file, an RLE8 run or delta
    // that leaves the picture, or a read past the file.
    bool decodeRows(int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride);

    // Where an RLE8 stream stands between bands.
    struct Rle8Position {
        uint32_t next;  // file offset of the next pair
        int32_t x;
        int32_t y;      // image row, bottom row 0
        bool ended;     // end of picture, or the end of the file at a pair
    };

    const BmpLayout* layout;
    const uint8_t* file;
    uint32_t size;
    Rle8Position rle;
};

// The 8-bit BMP the batch tool writes for an 8-bit input it keeps indexed
// (--keep-palette): a 40-byte BITMAPINFOHEADER, the colour table, and the
// rows of indices, bottom row first, each padded with zeros to 4 bytes.
//
// offset width field            written
//      0     2 bfType           "BM"
//      2     4 bfSize           the file's size: T + S
//     10     4 bfOffBits        T
//     14     4 biSize           40
//     18     4 biWidth          width
//     22     4 biHeight         height (positive: bottom-up rows)
//     26     2 biPlanes         1
//     28     2 biBitCount       8
//     30     4 biCompression    0 (none)
//     46     4 biClrUsed        entries
//     the other fields          0
//     54   4×E colour table     blue, green, red, 0 for each of the E entries
//      T     S rows             dibStride(width, 8) × height
// T = 54 + 4 × entries. Unlike the 24-bit files, which end as the program
// saves them, nothing follows the rows.
#pragma once

#include <cstdint>

#include "image/bmp_layout.h"

const uint32_t INDEXED_ENTRY_BYTES = 4;
const uint32_t INDEXED_MOST_ENTRIES = 256;
const uint32_t INDEXED_HEADERS_BYTES = bmp::HEADERS_BYTES + INDEXED_MOST_ENTRIES * INDEXED_ENTRY_BYTES;

// Where the parts of one such file lie, and its size.
struct IndexedBmpSize {
    uint32_t rowBytes;     // dibStride(width, 8)
    uint32_t pixelOffset;  // bfOffBits: behind the colour table
    uint32_t fileBytes;    // bfSize
};

// The one computation of those sizes for width × height pixels (each 1 or
// more) and entries (1 to 256) colours: false, and size untouched, when the
// file would not fit the format's 32-bit sizes.
bool indexedBmpSize(int32_t width, int32_t height, uint32_t entries, IndexedBmpSize* size);

// The headers and colour table of such a file into out, which holds
// size.pixelOffset bytes: bgr holds entries colours of 3 bytes each.
void fillIndexedBmpHeaders(uint8_t* out, const IndexedBmpSize& size, int32_t width, int32_t height,
                           const uint8_t* bgr, uint32_t entries);

// The BMP file layout that the reader and writer share. All numbers in the
// file are little-endian and read through the helpers below, never by
// casting the buffer to a struct.
//
// offset width field            reader                            writer
//      0     2 bfType           must be "BM" (0x4D42)             "BM"
//      2     4 bfSize           ignored                           S + 58
//      6     4 reserved         ignored                           0
//     10     4 bfOffBits        start of the pixel data           54
//     14     4 biSize           the header's kind (bmp_header.cpp) 40
//     18     4 biWidth          image width, 1 or more            width
//     22     4 biHeight         height; negative: top-down rows   height
//     26     2 biPlanes         ignored                           1
//     28     2 biBitCount       one of DEPTHS; set to 24          24
//     30     4 biCompression    none, RLE8 or bit fields          0
//     34    20 biSizeImage .. biClrImportant: ignored             0
//              (biClrUsed, at 46, is the colour table's size that the
//              batch tool's indexed output keeps: indexed_bmp.h)
//     54    12 red, green, blue masks of bit fields (behind a 40-byte header,
//              inside the larger ones)
//     54     S pixel rows (written)                               bottom row first, BGR
//   54+S     4 (written)                                          zero
// S = dibStride(width, 24) × height.
//
// The OS/2 1.x header (12 bytes) is shorter:
//     18     2 bcWidth          image width, unsigned
//     20     2 bcHeight         image height, unsigned (rows always bottom-up)
//     22     2 bcPlanes         ignored
//     24     2 bcBitCount       one of DEPTHS; set to 24
// and has no compression.
//
// Colour table (8 bits only): at 14 + the header's size, 4 bytes an entry
// (blue, green, red, reserved), 3 for the OS/2 1.x header.
#pragma once

#include <cstdint>

namespace bmp {

const uint32_t FILE_HEADER_BYTES = 14;
const uint32_t INFO_HEADER_BYTES = 40;
const uint32_t HEADERS_BYTES = FILE_HEADER_BYTES + INFO_HEADER_BYTES;  // 54
const uint32_t TRAILER_BYTES = 4;

const uint32_t OFFSET_TYPE = 0;
const uint32_t OFFSET_FILE_SIZE = 2;
const uint32_t OFFSET_PIXELS = 10;
const uint32_t OFFSET_INFO_SIZE = 14;
const uint32_t OFFSET_WIDTH = 18;
const uint32_t OFFSET_HEIGHT = 22;
const uint32_t OFFSET_PLANES = 26;
const uint32_t OFFSET_BIT_COUNT = 28;
const uint32_t OFFSET_COMPRESSION = 30;
const uint32_t OFFSET_CLR_USED = 46;  // biClrUsed: the colour table's entries, 0 for all of them
const uint32_t OFFSET_MASKS = 54;  // red, green, blue, alpha: 4 bytes each

const uint32_t OFFSET_CORE_WIDTH = 18;
const uint32_t OFFSET_CORE_HEIGHT = 20;
const uint32_t OFFSET_CORE_BIT_COUNT = 24;

const uint16_t SIGNATURE = 0x4D42;  // "BM"

// The file's head: both headers at their largest (a 124-byte info header)
// and a whole colour table of 256 four-byte entries behind them. It holds
// everything the headers' check and the colour table lookups read.
const uint32_t LAYOUT_BYTES = FILE_HEADER_BYTES + 124 + 256 * 4;

// The bits per pixel the reader takes, the one list of them: the reader's
// check and its table of encodings, and the batch tool's texts, go by it.
const uint32_t DEPTHS[] = {8, 16, 24, 32};
const int DEPTH_COUNT = sizeof DEPTHS / sizeof DEPTHS[0];

// Position of bits in DEPTHS; -1 for a depth the reader does not take.
inline int depthIndex(uint32_t bits) {
    for (int i = 0; i < DEPTH_COUNT; ++i)
        if (DEPTHS[i] == bits) return i;
    return -1;
}

inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace bmp

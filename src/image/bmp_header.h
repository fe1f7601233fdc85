// The one check of a BMP file's headers: which kind of header it has, where
// its colour table and pixel data lie, how its pixels are packed and in
// which order its rows come. The row conversions (bmp_rows.h) read nothing
// but this description and the pixel data it points to.
#pragma once

#include <cstdint>

// How the pixel data is packed; each has one conversion in bmp_rows.cpp.
enum BmpEncoding {
    BMP_PALETTE8,  // one byte a pixel, an index into the colour table
    BMP_RLE8,      // run-length encoded palette indices
    BMP_MASKS16,   // 16-bit words, channels taken through masks
    BMP_RGB24,     // blue, green, red bytes: the image's own layout
    BMP_MASKS32,   // 32-bit words, channels taken through masks
};

// Why a file was refused, where the result code alone does not say it.
enum BmpRefusal {
    BMP_REFUSAL_NONE,
    BMP_COMPRESSION_UNSUPPORTED,  // one the reader takes at no depth (JPEG, RLE4, ...)
    BMP_COMPRESSION_FOR_DEPTH,    // RLE8 or bit fields at a depth they do not go with
    BMP_COMPRESSION_TOP_DOWN,     // RLE8 with its rows top-down
    BMP_MASKS_EMPTY,              // red, green and blue masks all zero
    BMP_MASKS_OVERLAP,            // two masks share a bit
    BMP_MASK_NOT_ONE_RUN,         // a mask whose bits are not contiguous
    BMP_MASK_ABOVE_16_BITS,       // a 16-bit file's mask above bit 15
};

// One colour channel of a masked pixel word, widened to 8 bits:
// ((word & mask) >> rightShift) << leftShift. A channel of n bits keeps its
// top 8 bits when n > 8 and is shifted left by 8 - n when n < 8, as 5-bit
// channels always were; an empty mask gives 0.
struct BmpChannel {
    uint32_t mask;
    uint32_t rightShift;
    uint32_t leftShift;
};

struct BmpLayout {
    // What the headers say, filled as far as the check got, also when it
    // refuses the file (the batch tool names the cause from them).
    uint32_t headerBytes;     // biSize; 0 when the file is too short to hold it
    bool headerComplete;      // a known header, all of it inside the file
    uint32_t bitCountOffset;  // where the bit count is, in file offsets
    uint32_t bits;
    uint32_t compression;     // biCompression; 0 for the OS/2 1.x header
    bool os2Compression;      // compression 3 and 4 mean Huffman 1D and RLE24
    BmpRefusal refusal;

    // The rest only once the check has passed.
    int32_t width;
    int32_t height;           // positive, whatever the row order
    bool topDown;             // the file's first row is the picture's top row
    // Every row and buffer size of the picture comes from these, checked
    // against 32 bits; dibStride gives the same for the width accepted.
    uint32_t pixelStride;     // bytes of a 24-bit image row: dibStride(width, 24)
    uint32_t pixelBytes;      // of the 24-bit image: pixelStride × height
    BmpEncoding encoding;
    uint32_t pixelOffset;     // bfOffBits
    uint32_t sourceStride;    // file row to file row, dibStride(width, bits); unused for RLE8
    uint32_t paletteOffset;   // 8 bits: 14 + headerBytes
    uint32_t paletteEntryBytes;
    uint32_t paletteEntries;  // entries whose blue, green and red lie in the file, at most 256
    BmpChannel channels[3];   // blue, green, red of masked words
};

// Checks the headers of a file of size bytes and describes its layout.
// IMG_OK, IMG_NOT_BMP, IMG_BAD_HEADER, IMG_BAD_COMPRESSION, IMG_BAD_DEPTH,
// IMG_BAD_MASKS or IMG_DAMAGED: the order of the checks decides which cause
// a file with several faults gets. Reads nothing outside the file, and
// nothing beyond its first bmp::LAYOUT_BYTES: head need hold no more of it.
int readBmpLayout(const uint8_t* head, uint32_t size, BmpLayout* layout);

// The format's own name of a compression (for messages); null for a value
// the format does not define.
const char* bmpCompressionName(const BmpLayout& layout);

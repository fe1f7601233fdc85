// Converts the pixel data that a BmpLayout describes into the image's 24-bit
// bottom-up rows (or, for an 8-bit file, into rows of its colour-table
// indices, the same pixels before their lookup), a band of rows at a time, so that a caller can work
// through a picture band by band without holding the whole file. Bands come
// bottom row first, each one starting where the last one ended (an RLE8
// stream is only read forwards).
//
// The decoder reads the colour table from the file's head and the pixel
// data from a source window: some bytes of the file, from a given offset.
// A caller holding the whole file makes the window the whole file.
//
//   BmpRowDecoder rows;
//   rows.start(layout, head, fileSize);  // or, for 8-bit files, with BMP_PIXELS_INDICES
//   rows.setSource(bytes, offset, count);  // the band's rows (or, for RLE8, the stream from rle.next)
//   result = rows.decodeRows(first, end, dst, dstStride);
//   // BMP_ROWS_NEED_BYTES (RLE8 only): setSource from rle.next on, and decode the same band again
#pragma once

#include <cstdint>

#include "image/bmp_header.h"

enum BmpRowsResult {
    BMP_ROWS_DONE,
    BMP_ROWS_DAMAGED,     // see decodeRows
    BMP_ROWS_NEED_BYTES,  // the window ends before the band does (RLE8)
};

// What decodeRows makes of a pixel.
enum BmpRowPixels {
    BMP_PIXELS_BGR,      // blue, green, red: the image's 24-bit layout
    BMP_PIXELS_INDICES,  // 8-bit files only: the colour-table index, one byte
};

// Some bytes of a file: count of them from offset on.
struct BmpByteRange {
    uint32_t offset;
    uint32_t count;
};

// The bytes of an uncompressed picture's file that image rows firstRow ..
// endRow - 1 take, as far as the file holds them: one range whatever the
// order of the rows, and the window decodeRows needs for those rows.
BmpByteRange bmpRowsRange(const BmpLayout& layout, uint32_t fileSize, int32_t firstRow, int32_t endRow);

class BmpRowDecoder {
public:
    // Set-up: the checked layout of a file of fileSize bytes whose first
    // bytes are at head, at least through its colour table (bmp::LAYOUT_BYTES
    // hold every one). The decoder keeps pointers to both. With
    // BMP_PIXELS_INDICES (an 8-bit layout only) each pixel is its index, and
    // a file is damaged exactly where it is for 24-bit rows: the entries
    // named are checked to lie in the file, not copied.
    void start(const BmpLayout& layout, const uint8_t* head, uint32_t fileSize,
               BmpRowPixels pixels = BMP_PIXELS_BGR);

    // The file's bytes offset .. offset + count - 1 at bytes, which the next
    // decodeRows reads. For uncompressed data the window holds every row of
    // the band, as far as the file does; bytes of a row beyond the end of
    // the file are never read.
    void setSource(const uint8_t* bytes, uint32_t offset, uint32_t count);

    // Rows firstRow .. endRow - 1 of the image (row 0 is the bottom one)
    // into dst, which holds endRow - firstRow rows of dstStride bytes. Row
    // padding is left as it is in dst, except for 24-bit files, whose rows
    // are copied with the file's own padding (zero where the file ends), and
    // RLE8 rows of indices, whose padding is made zero.
    // BMP_ROWS_DAMAGED for a damaged file: a palette index whose entry lies
    // beyond the file, an RLE8 run behind the last row or a delta that leaves
    // the picture, or a read past the file; an RLE8 run past a row's end is
    // clipped to the row. BMP_ROWS_NEED_BYTES when an RLE8 pair lies partly
    // beyond a window that ends before the file does: the rows decoded so far
    // are kept, and the same call with a window from rle.next on goes on.
    BmpRowsResult decodeRows(int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride);

    // Where an RLE8 stream stands between bands.
    struct Rle8Position {
        uint32_t next;  // file offset of the next pair
        int32_t x;
        int32_t y;      // image row, bottom row 0
        bool ended;     // end of picture, or the end of the file at a pair
        bool resuming;  // the band was begun and waits for more bytes
    };

    const BmpLayout* layout;
    BmpRowPixels pixels;
    const uint8_t* head;
    uint32_t size;  // of the whole file
    const uint8_t* window;
    uint32_t windowOffset;
    uint32_t windowBytes;
    Rle8Position rle;
};

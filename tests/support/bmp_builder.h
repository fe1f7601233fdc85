// Small BMP files made in memory for tests and as fuzzing seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A BMP file: the 54 bytes of headers, then palette (4 bytes an entry), then
// rows exactly as given (bottom row first, each already padded). bfOffBits
// is 54 + palette size; every other field not named here is zero.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bits, const Bytes& palette, const Bytes& rows);

// A 24-bit BMP laid out as DibImage::save writes it: bmpFile's headers, the
// rows, and four zero bytes behind them that bfSize counts.
Bytes savedBmpFile(int32_t width, int32_t height, const Bytes& rows);

// Rows of a picture whose pixel (x, y) has the bytes pixel(x, y), each row
// padded with zero bytes to the stride of bits per pixel.
Bytes paddedRows(int32_t width, int32_t height, uint16_t bits,
                 Bytes (*pixel)(int32_t x, int32_t y));

// The head of a file that claims a picture of width × height pixels at
// bits per pixel, with compression 0 or 1 (RLE8): its headers, a colour
// table of 256 grey entries for 8 bits, and for RLE8 an end of picture. The
// uncompressed pixels it names are not there: a test hands readBmpLayout a
// larger size, or writes the head into a sparse file (writeSparseFile).
Bytes claimingHead(int32_t width, int32_t height, uint16_t bits, uint32_t compression);

// A 24-bit picture of varied colours, as a whole BMP file.
Bytes colourfulBmp24(int32_t width, int32_t height);

void putLe16(Bytes& bytes, size_t offset, uint16_t value);
void putLe32(Bytes& bytes, size_t offset, uint32_t value);

// An RLE8 stream of rows of runs, absolute runs of every odd and even
// length up to 255 and deltas, long enough that chunks of 258 bytes and a
// little more end inside every kind of item. Rows of up to 299 pixels: in a
// narrower picture some runs and absolute runs go past the row's end.
Bytes longRle8File(int32_t width, int32_t height);

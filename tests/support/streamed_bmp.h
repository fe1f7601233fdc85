// 24-bit BMP files of hundreds of megabytes or gigabytes for the memory
// tests, written and compared row by row: the test itself holds one row of
// the picture at a time, so its own footprint stays small beside the
// program's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Blue, green, red of the colours the pattern is made of.
struct PatternColours {
    static const int COUNT = 64;
    uint8_t bgr[COUNT][3];
};

// Varied colours: every hue sector, bright and dark, greys among them.
PatternColours mixedColours();

// Row y of the pattern picture (dibStride(width, 24) bytes, padding zero):
// pixel x has colour (x / 3 + 5 * y) % COUNT.
void patternRow(const PatternColours& colours, int32_t width, int32_t y, uint8_t* row);

// Writes the pattern as a BMP file of width × height, headers as a reader
// expects them (54 bytes, bfSize = 54 + rows). False when it cannot be
// written completely.
bool writePatternBmp24(const std::string& path, int32_t width, int32_t height,
                       const PatternColours& colours);

// Reads 54 bytes of headers from in and compares them with the writer's for
// width × height: a 40-byte info header, one plane, 24 bits, uncompressed,
// pixels at 54 and bfSize counting the rows and four trailing zero bytes.
// Returns "" when they match, else what differs.
std::string savedHeadersDifference(FILE* in, int32_t width, int32_t height);

// Compares path with the writer's layout of the pattern: 54 bytes of headers
// naming width × height at 24 bits, the rows, four zero bytes. Returns ""
// when it matches, else what differs first.
std::string patternFileDifference(const std::string& path, int32_t width, int32_t height,
                                  const PatternColours& colours);

// Checks inside fuzz targets: a broken expectation stops the run and names
// itself, so that a crash report says which check failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/bmp_header.h"
#include "common/result_codes.h"

#define require(condition) checkOrAbort((condition), #condition, __LINE__)

inline void checkOrAbort(bool condition, const char* what, int line) {
    if (condition) return;
    fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    abort();
}

// Keeps the work of one input small: larger pictures only repeat the walk.
const uint64_t MAX_FUZZ_PIXELS = 1u << 16;

// True for headers that pass the check and describe more than maxPixels
// pixels. Uncompressed pictures are bounded by the input's size, but an
// RLE8 stream of a few bytes may describe a picture of gigabytes.
inline bool describesMorePixels(const uint8_t* data, size_t size, uint64_t maxPixels) {
    BmpLayout layout;
    if (readBmpLayout(data, static_cast<uint32_t>(size), &layout) != IMG_OK) return false;
    return static_cast<uint64_t>(layout.width) * static_cast<uint32_t>(layout.height) > maxPixels;
}

// The headers the writer puts before 24-bit rows, for DibImage::save and for
// the batch tool, which writes the same file a band of rows at a time:
// bmp::HEADERS_BYTES of headers, dibStride(width, 24) × height bytes of
// rows, and bmp::TRAILER_BYTES of zeros.
#pragma once

#include <cstdint>

#include "image/bmp_layout.h"

// header holds bmp::HEADERS_BYTES bytes, all zero.
void fillBmpHeaders(uint8_t* header, int32_t width, int32_t height);

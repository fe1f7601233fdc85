// rgbToHsv for a run of pixels, two at a time in SSE2 registers. Every
// record is bit for bit what rgbToHsv gives for the same pixel; the tests
// compare the two over the whole colour cube.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"

// bgr holds count pixels of three bytes each (blue, green, red); out gets
// count records in the same order.
void rgbRowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out);

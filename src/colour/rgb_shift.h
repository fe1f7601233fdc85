// The whole adjustment of one run of pixels in place, without keeping HSV
// records: each pixel goes through rgbToHsv, shiftRecord and hsvToRgb, so it
// ends exactly as HsvBuffer's build, adjust and writeTo leave it. For the
// batch tool, which has no use for the records once a picture is written.
#pragma once

#include <cstdint>

#include "colour/rgb_shift_table.h"

// count pixels of three bytes (blue, green, red), with table set up for
// the picture (with its table or without).
void shiftRgbRow(uint8_t* bgr, uint32_t count, const RgbShiftTable& table);

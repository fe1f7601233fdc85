// The whole adjustment of one run of pixels in place, without keeping HSV
// records: each pixel goes through rgbToHsv, shiftRecord and hsvToRgb, so it
// ends exactly as HsvBuffer's build, adjust and writeTo leave it. For the
// batch tool, which has no use for the records once a picture is written.
#pragma once

#include <cstdint>

#include "colour/hsv_shift.h"

// count pixels of three bytes (blue, green, red); shift.hue 0..359.
void shiftRgbRow(uint8_t* bgr, uint32_t count, const HsvShift& shift);

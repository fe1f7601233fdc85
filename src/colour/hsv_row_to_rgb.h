// hsvToRgb for a run of records, two at a time in SSE2 registers, with or
// without the adjustment of hsv_shift.h before it. Every pixel is bit for bit
// what hsvToRgb gives for the same record (after shiftRecord, where there is
// a shift); the tests compare them over the whole colour cube.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"
#include "colour/hsv_shift.h"

// Converts count records into count pixels of three bytes (blue, green,
// red), as HsvBuffer::writeTo does for each.
void hsvRowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr);

// Shifts each of count records as shiftRecord does (shift.hue 0..359),
// stores the shifted record in adjusted[k] when adjusted is not null, and
// converts it into pixel k of bgr. records and adjusted may be the same.
void shiftHsvRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                      HsvPixel* adjusted, uint8_t* bgr);

// Conversion of one pixel between 8-bit red, green, blue and HsvPixel.
//
// The results are exact to the bit: every operation is one IEEE double
// operation in the order written in colour_conversion.cpp, with the stored
// reciprocals of colour_constants.h. Reordering, fusing or "simplifying" an
// expression changes which colours survive a round trip, and so changes the
// files the program writes. Both functions allocate nothing.
#pragma once

#include "colour/hsv_pixel.h"

// red, green and blue are 0..255. Writes all three fields of out.
void rgbToHsv(unsigned red, unsigned green, unsigned blue, HsvPixel* out);

// Writes three integers 0..255. Expects saturation and value in 0..1; the
// hue is rounded to a whole degree, and a whole degree outside 0..359 is
// first brought into 0..359 by whole turns (360 is 0, -1 is 359; a hue that
// is not a finite number counts as 0). The adjustment pass only ever passes
// whole hues 0..359.
void hsvToRgb(double hue, double saturation, double value, int* red, int* green, int* blue);

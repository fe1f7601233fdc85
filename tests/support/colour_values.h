// The values the colour tests compare: a colour of three 8-bit channels, as
// it stands in a 24-bit pixel buffer (blue, green, red bytes) and as
// hsvToRgb gives it, and HSV records compared to the bit.
#pragma once

#include <cstdint>
#include <ostream>

#include "colour/hsv_pixel.h"

struct Rgb {
    int red, green, blue;  // 0..255
};

bool operator==(const Rgb& a, const Rgb& b);
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// The pixel whose blue, green and red bytes start at bgr.
Rgb pixelAt(const uint8_t* bgr);
void putPixel(uint8_t* bgr, const Rgb& c);

// hsvToRgb of the three values, or of a record's fields.
Rgb toRgb(double hue, double saturation, double value);
Rgb toRgb(const HsvPixel& record);

// The same three doubles to the bit (-0.0 is not 0.0, a NaN is itself).
bool sameBits(const HsvPixel& a, const HsvPixel& b);

/*
 * Moves colours between pixel bytes, Rgb and HSV records, so that tests can compare and print
 * them. Both forms of toRgb end in the same hsvToRgb call.
 */
#include "support/colour_values.h"

#include <cstring>

#include "colour/colour_conversion.h"

bool operator==(const Rgb& a, const Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

Rgb pixelAt(const uint8_t* bgr) { return {bgr[2], bgr[1], bgr[0]}; }

void putPixel(uint8_t* bgr, const Rgb& c) {
    bgr[0] = static_cast<uint8_t>(c.blue);
    bgr[1] = static_cast<uint8_t>(c.green);
    bgr[2] = static_cast<uint8_t>(c.red);
}

Rgb toRgb(double hue, double saturation, double value) {
    Rgb c;
    hsvToRgb(hue, saturation, value, &c.red, &c.green, &c.blue);
    return c;
}

Rgb toRgb(const HsvPixel& record) { return toRgb(record.hue, record.saturation, record.value); }

// The bytes are compared because == on doubles would call a NaN unequal to itself.
bool sameBits(const HsvPixel& a, const HsvPixel& b) { return memcmp(&a, &b, sizeof a) == 0; }

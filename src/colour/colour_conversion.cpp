// rgbToHsv and hsvToRgb. The order of operations below is the meaning of the
// code: each line is one double operation, rounded to double, evaluated left
// to right. Do not merge the multiplications, replace a multiplication by a
// stored reciprocal with a division, or round where the code truncates; each
// of those changes the result for thousands of colours.
#include "colour/colour_conversion.h"

#include <cmath>
#include <cstdint>

#include "colour/colour_constants.h"

using colour::k255;
using colour::k360;
using colour::k60;

namespace {

// Hue in degrees from the channel distances r', g', b' (0 for the maximum
// channel, 1 for the minimum). The tests run in this order: red wins a tie
// with green or blue, green wins a tie with blue.
double hueFromDistances(double r, double g, double max, double rd, double gd, double bd) {
    double hue;
    if (r == max) {
        hue = (bd - gd) * 60.0;
    } else if (g == max) {
        hue = ((rd + 2.0) - bd) * 60.0;
    } else {
        hue = ((gd + 4.0) - rd) * 60.0;
    }
    if (hue < 0.0) hue = hue + 360.0;
    return hue;
}

// A whole-degree hue outside 0..359 brought back by whole turns. Callers
// that keep to 0..359 never get here.
double wrapWholeHue(double h) {
    if (!std::isfinite(h)) return 0.0;
    double wrapped = std::fmod(h, 360.0);
    if (wrapped < 0.0) wrapped = wrapped + 360.0;
    return wrapped;
}

// A double stored as an integer, rounded: floor(x + 0.5), then truncation.
// It leaves whole numbers unchanged.
int storeRounded(double x) { return static_cast<int>(std::floor(x + 0.5)); }

}  // namespace

void rgbToHsv(unsigned red, unsigned green, unsigned blue, HsvPixel* out) {
    // Multiplication by the stored reciprocal, not division by 255.
    const double r = red * k255;
    const double g = green * k255;
    const double b = blue * k255;

    const double max = (r > g) ? (r > b ? r : b) : (g > b ? g : b);
    const double min = (r < g) ? (r < b ? r : b) : (g < b ? g : b);
    const double diff = max - min;

    double rd = 0.0;
    double gd = 0.0;
    double bd = 0.0;
    if (diff != 0.0) {
        rd = (max - r) / diff;
        gd = (max - g) / diff;
        bd = (max - b) / diff;
    }

    out->hue = hueFromDistances(r, g, max, rd, gd, bd);
    out->value = max;
    out->saturation = (max != 0.0) ? diff / max : 0.0;
}

void hsvToRgb(double hue, double saturation, double value, int* red, int* green, int* blue) {
    double h = std::floor(hue + 0.5);
    const double s = std::floor(saturation * 255.0 + 0.5);
    const double v = std::floor(value * 255.0 + 0.5);
    if (!(h >= 0.0 && h <= 359.0)) h = wrapWholeHue(h);

    if (s == 0.0) {
        *red = *green = *blue = storeRounded(v);
        return;
    }

    // f is the position inside the sector in sixths of a degree, as an
    // integer; p, q and t are each evaluated left to right and truncated only
    // at the end.
    const uint32_t f = static_cast<uint32_t>(std::floor(h * 6.0)) % 360u;
    const int p = static_cast<int>((255.0 - s) * v * k255);
    const int q = static_cast<int>((255.0 - f * s * k360) * v * k255);
    const int t = static_cast<int>((255.0 - (360u - f) * s * k360) * v * k255);
    // h * k60 rounds to a whole number at 60, 120, ..., 300, so each sector
    // starts exactly at its multiple of 60.
    const int sector = static_cast<int>(std::floor(h * k60));

    double rOut, gOut, bOut;
    switch (sector) {
        case 0: rOut = v; gOut = t; bOut = p; break;
        case 1: rOut = q; gOut = v; bOut = p; break;
        case 2: rOut = p; gOut = v; bOut = t; break;
        case 3: rOut = p; gOut = q; bOut = v; break;
        case 4: rOut = t; gOut = p; bOut = v; break;
        default: rOut = v; gOut = p; bOut = q; break;  // sector 5
    }
    *red = storeRounded(rOut);
    *green = storeRounded(gOut);
    *blue = storeRounded(bOut);
}

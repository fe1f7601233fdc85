// The adjustment of one record: the hue rounded to a whole degree and
// turned, saturation and value shifted and clamped to 0..1. HsvBuffer::adjust
// runs it over every record; the shifting row passes (row_pass_kernels.h)
// fall back to it for records outside the range they handle themselves.
#pragma once

#include "colour/colour_constants.h"
#include "colour/hsv_pixel.h"

// The three amounts of one pass in the form the pass uses them.
struct HsvShift {
    int hue;            // whole degrees, 0..359
    double saturation;  // saturationShift × 0.01
    double value;       // valueShift × 0.01
};

// hueShift 0..359, saturationShift and valueShift −100..100. Each double is
// one multiplication by the stored step 0.01, computed once per pass.
inline HsvShift makeHsvShift(int hueShift, int saturationShift, int valueShift) {
    return {hueShift, saturationShift * colour::kShiftStep, valueShift * colour::kShiftStep};
}

// A shifted saturation or value kept inside 0..1, as shiftRecord keeps it.
inline double clampUnit(double x) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 1.0;
    return x;
}

// hue = ((truncate(floor(hue + 0.5)) + shift.hue) as unsigned 32 bits) mod
// 360, a whole number even when shift.hue is 0; saturation = shift.saturation
// + saturation and value = shift.value + value, each clamped to 0..1.
void shiftRecord(HsvPixel* record, const HsvShift& shift);

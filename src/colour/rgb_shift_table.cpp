// The entries are the numerics of rgbToHsv, shiftRecord and hsvToRgb, in
// their order of operations; row_pass_cube_test checks the pass built on
// them against those functions over every colour.
#include "colour/rgb_shift_table.h"

#include "colour/colour_constants.h"
#include "common/os.h"

using colour::k255;

namespace {

// hsvToRgb's floor(x × 255 + 0.5) for x in 0..1, where floor is truncation.
int wholeLevel(double x) { return static_cast<int>(x * 255.0 + 0.5); }

// The entries of one maximum byte, for every minimum byte up to it: rgbToHsv's
// value and saturation shifted and clamped as shiftRecord does, then
// hsvToRgb's s, v and p.
void fillLevels(uint32_t* row, unsigned maximum, const HsvShift& shift) {
    const double max = maximum * k255;
    const int v = wholeLevel(clampUnit(shift.value + max));
    for (unsigned minimum = 0; minimum <= maximum; ++minimum) {
        const double diff = max - minimum * k255;
        const int s = wholeLevel(clampUnit(shift.saturation + ((max != 0.0) ? diff / max : 0.0)));
        const int p = static_cast<int>((255.0 - s) * v * k255);
        row[minimum] = static_cast<uint32_t>(v | p << 8 | (6 * s) << 16);
    }
}

}  // namespace

RgbShiftTable::RgbShiftTable() : shift{0, 0.0, 0.0}, levels(nullptr) {}

void RgbShiftTable::setUp(const HsvShift& newShift, uint64_t pixels) {
    release();
    shift = newShift;
    if (pixels < MIN_PIXELS) return;
    levels = reinterpret_cast<uint32_t*>(allocZeroed(LEVELS * sizeof(uint32_t)));
    if (!levels) return;
    for (unsigned maximum = 0; maximum < 256; ++maximum) fillLevels(levels + (maximum << 8), maximum, shift);
}

void RgbShiftTable::release() {
    freeBlock(levels);
    levels = nullptr;
}

#include "colour/hsv_shift.h"

#include <cmath>
#include <cstdint>

void shiftRecord(HsvPixel* record, const HsvShift& shift) {
    // The sum is taken as an unsigned 32-bit number, then wrapped to 0..359.
    const uint32_t turned =
        static_cast<uint32_t>(static_cast<int>(std::floor(record->hue + 0.5)) + shift.hue);
    record->hue = static_cast<double>(turned % 360u);
    record->saturation = clampUnit(shift.saturation + record->saturation);
    record->value = clampUnit(shift.value + record->value);
}

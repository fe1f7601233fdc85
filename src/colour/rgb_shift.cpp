#include "colour/rgb_shift.h"

#include "colour/hsv_pixel.h"
#include "colour/row_pass.h"

namespace {

// Pixels per piece: their records (6 KiB) stay in the first-level cache
// between the two passes.
const uint32_t PIECE = 256;

}  // namespace

void shiftRgbRow(uint8_t* bgr, uint32_t count, const HsvShift& shift) {
    HsvPixel records[PIECE];
    for (uint32_t done = 0; done < count; done += PIECE) {
        const uint32_t n = count - done < PIECE ? count - done : PIECE;
        rgbRowToHsv(bgr + 3 * done, n, records);
        shiftHsvRowToRgb(records, n, shift, nullptr, bgr + 3 * done);
    }
}

/*
 * Turns places of the walk into byte offsets and fills a slice with consecutive colours, one at
 * each place.
 */
#include "support/colour_cube.h"

namespace cube {

size_t walkOffset(uint32_t k) {
    // k = 0 gives row 15, k = 4096 row 14.
    const uint32_t row = SLICE_HEIGHT - 1 - k / SLICE_WIDTH;
    return size_t(row) * SLICE_WIDTH * 3 + 3 * (k % SLICE_WIDTH);
}

void fillSlice(uint32_t n, uint8_t* pixels) {
    for (uint32_t k = 0; k < SLICE_COLOURS; ++k) {
        const uint32_t colour = n * SLICE_COLOURS + k;
        uint8_t* p = pixels + walkOffset(k);
        p[2] = uint8_t(colour >> 16);
        p[1] = uint8_t(colour >> 8);
        p[0] = uint8_t(colour);
    }
}

}  // namespace cube

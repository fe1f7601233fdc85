/*
 * Draws a repeatable 24-bit picture by advancing one random state once per pixel, row after row in
 * memory order. A pixel's colour therefore depends on how many pixels come before it, so another
 * width gives another picture.
 */
#include "bench_picture.h"

#include <cstddef>

#include "common/os.h"

namespace {

// One step of a 32-bit xorshift: fixed start value, same picture on every run.
uint32_t nextRandom(uint32_t* state) {
    uint32_t x = *state;
    // Zero would stay zero through these three shifts, so the state must start nonzero.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

}  // namespace

bool makeVariedPicture(DibImage* image, int32_t width, int32_t height) {
    const uint32_t stride = dibStride(width, 24);
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint32_t>(height);
    // The size is passed on and stored in 32 bits, so a larger product is refused here instead of
    // wrapping to a block too small for the rows.
    if (bytes > 0xFFFFFFFFu) return false;
    image->pixels = allocZeroed(static_cast<uint32_t>(bytes));
    if (!image->pixels) return false;
    image->width = width;
    image->height = height;
    image->pixelBytes = static_cast<uint32_t>(bytes);
    uint32_t state = 0x2545F491u;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* pixel = image->pixels + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, pixel += 3) {
            const uint32_t random = nextRandom(&state);
            // One pixel in sixteen is a grey.
            const bool grey = (random >> 28) == 0;
            pixel[0] = static_cast<uint8_t>(random);
            pixel[1] = static_cast<uint8_t>(grey ? random : random >> 8);
            pixel[2] = static_cast<uint8_t>(grey ? random : random >> 16);
        }
    }
    return true;
}

#include "colour/hsv_buffer.h"

#include <cstring>

#include "colour/hsv_shift.h"
#include "colour/row_pass.h"
#include "common/os.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

// Buffer row of the pixels that pairs with record row y.
size_t bufferRowOffset(int32_t y, int32_t height, uint32_t stride) {
    return static_cast<size_t>(height - 1 - y) * stride;
}

}  // namespace

HsvBuffer::HsvBuffer() : records(nullptr), byteSize(0), width(0), height(0) {}

int HsvBuffer::build(const uint8_t* pixels, int32_t newWidth, int32_t newHeight) {
    release();
    width = 0;
    height = 0;
    byteSize = 0;
    // Checked before anything is allocated: a records buffer shorter than
    // the walk below must never exist.
    if (newWidth <= 0 || newHeight <= 0) return IMG_NO_DATA;
    const uint64_t count = static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight);
    if (count > MAX_PIXELS) return IMG_NO_MEMORY;
    const uint32_t size = static_cast<uint32_t>(count * sizeof(HsvPixel));
    records = reinterpret_cast<HsvPixel*>(allocZeroed(size));
    if (!records) return IMG_NO_MEMORY;
    width = newWidth;
    height = newHeight;
    byteSize = size;

    // Walk: buffer rows from the last (the top of the image) down to the
    // first, pixels left to right; record k follows the walk.
    const uint32_t stride = dibStride(width, 24);
    for (int32_t y = 0; y < height; ++y)
        rgbRowToHsv(pixels + bufferRowOffset(y, height, stride), static_cast<uint32_t>(width),
                    records + static_cast<size_t>(y) * width);
    return RC_DONE;
}

void HsvBuffer::adjust(int hueShift, int saturationShift, int valueShift) {
    if (!records) return;
    // Computed once for the whole pass.
    const HsvShift shift = makeHsvShift(hueShift, saturationShift, valueShift);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t k = 0; k < count; ++k) shiftRecord(&records[k], shift);
}

int HsvBuffer::writeTo(uint8_t* pixels) const {
    if (!records) return RC_CANCELLED;
    const uint32_t stride = dibStride(width, 24);
    for (int32_t y = 0; y < height; ++y)
        hsvRowToRgb(records + static_cast<size_t>(y) * width, static_cast<uint32_t>(width),
                    pixels + bufferRowOffset(y, height, stride));
    return RC_DONE;
}

int HsvBuffer::applyFrom(const HsvPixel* baselineRecords, const uint8_t* baselinePixels,
                         uint8_t* pixels, int hueShift, int saturationShift, int valueShift) {
    if (!records) return RC_CANCELLED;
    const uint32_t stride = dibStride(width, 24);
    if (hueShift < 0 || hueShift > 359) {
        // Outside the slider's range the fast pass does not apply: the
        // steps one after another.
        memcpy(pixels, baselinePixels, static_cast<size_t>(stride) * height);
        memmove(records, baselineRecords, byteSize);
        adjust(hueShift, saturationShift, valueShift);
        return writeTo(pixels);
    }
    const HsvShift shift = makeHsvShift(hueShift, saturationShift, valueShift);
    const uint32_t rowPixelBytes = 3 * static_cast<uint32_t>(width);
    for (int32_t y = 0; y < height; ++y) {
        const size_t k = static_cast<size_t>(y) * width;
        const size_t row = bufferRowOffset(y, height, stride);
        shiftHsvRowToRgb(baselineRecords + k, static_cast<uint32_t>(width), shift, records + k,
                         pixels + row);
        // writeTo leaves the padding as the copy of the baseline made it.
        memcpy(pixels + row + rowPixelBytes, baselinePixels + row + rowPixelBytes,
               stride - rowPixelBytes);
    }
    return RC_DONE;
}

void HsvBuffer::release() {
    freeBlock(records);
    records = nullptr;
}

#include "colour/hsv_buffer.h"

#include <cmath>

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"
#include "common/os.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

// A shifted saturation or value kept inside 0..1.
double clampUnit(double x) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 1.0;
    return x;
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
    HsvPixel* record = records;
    for (int32_t r = height - 1; r >= 0; --r) {
        const uint8_t* pixel = pixels + static_cast<size_t>(r) * stride;
        for (int32_t x = 0; x < width; ++x, pixel += 3, ++record)
            rgbToHsv(pixel[2], pixel[1], pixel[0], record);
    }
    return RC_DONE;
}

void HsvBuffer::adjust(int hueShift, int saturationShift, int valueShift) {
    if (!records) return;
    // Computed once for the whole pass.
    const double ds = saturationShift * colour::kShiftStep;
    const double dv = valueShift * colour::kShiftStep;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t k = 0; k < count; ++k) {
        HsvPixel& p = records[k];
        // The hue is rounded to a whole degree even when hueShift is 0; the
        // sum is taken as an unsigned 32-bit number, then wrapped to 0..359.
        const uint32_t turned =
            static_cast<uint32_t>(static_cast<int>(std::floor(p.hue + 0.5)) + hueShift);
        p.hue = static_cast<double>(turned % 360u);
        p.saturation = clampUnit(ds + p.saturation);
        p.value = clampUnit(dv + p.value);
    }
}

int HsvBuffer::writeTo(uint8_t* pixels) const {
    if (!records) return RC_CANCELLED;
    const uint32_t stride = dibStride(width, 24);
    const HsvPixel* record = records;
    for (int32_t r = height - 1; r >= 0; --r) {
        uint8_t* pixel = pixels + static_cast<size_t>(r) * stride;
        for (int32_t x = 0; x < width; ++x, pixel += 3, ++record) {
            int red, green, blue;
            hsvToRgb(record->hue, record->saturation, record->value, &red, &green, &blue);
            pixel[2] = static_cast<uint8_t>(red);
            pixel[1] = static_cast<uint8_t>(green);
            pixel[0] = static_cast<uint8_t>(blue);
        }
    }
    return RC_DONE;
}

void HsvBuffer::release() {
    freeBlock(records);
    records = nullptr;
}

#include "e2e/pictures.h"

#include <cmath>

#include "colour/colour_conversion.h"
#include "colour/hsv_shift.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

uint8_t byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

Bytes pixel24(int32_t x, int32_t y) { return {byte(x * 7 + y * 3), byte(x * 2 + y * 9), byte(255 - x * 5)}; }

Bytes pixel32(int32_t x, int32_t y) { return {byte(x * 9), byte(200 - y * 6), byte(x * y), 0}; }

Bytes pixel16(int32_t x, int32_t y) {
    const unsigned value = (static_cast<unsigned>(x) & 31) << 10 | (static_cast<unsigned>(y * 3) & 31) << 5 |
                           (static_cast<unsigned>(x + y) & 31);
    return {byte(value), byte(value >> 8)};
}

Bytes pixel8(int32_t x, int32_t y) { return {byte(x * 16 + y * 5)}; }

// One pixel (blue, green, red) as an Apply with the check box on leaves it:
// its HSV record, shifted, converted back.
void adjustPixel(uint8_t* bgr, const HsvShift& shift) {
    HsvPixel record;
    rgbToHsv(bgr[2], bgr[1], bgr[0], &record);
    shiftRecord(&record, shift);
    int red, green, blue;
    hsvToRgb(record.hue, record.saturation, record.value, &red, &green, &blue);
    bgr[0] = byte(blue);
    bgr[1] = byte(green);
    bgr[2] = byte(red);
}

}  // namespace

Bytes picture8(int32_t width, int32_t height) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        const Bytes entry = {byte(i * 3), byte(255 - i), byte(i * 7), 0};
        palette.insert(palette.end(), entry.begin(), entry.end());
    }
    return bmpFile(width, height, 8, palette, paddedRows(width, height, 8, pixel8));
}

Bytes picture16(int32_t width, int32_t height) {
    return bmpFile(width, height, 16, {}, paddedRows(width, height, 16, pixel16));
}

Bytes picture24(int32_t width, int32_t height) {
    return bmpFile(width, height, 24, {}, paddedRows(width, height, 24, pixel24));
}

Bytes picture32(int32_t width, int32_t height) {
    return bmpFile(width, height, 32, {}, paddedRows(width, height, 32, pixel32));
}

Bytes gradientPicture(int32_t width, int32_t height) {
    const uint32_t stride = static_cast<uint32_t>((width * 24 + 31) / 32 * 4);
    Bytes rows(static_cast<size_t>(stride) * height, 0);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t y = height - 1 - row;  // rows are stored bottom first
        // 0 at the top (white) through 0.5 (full colour) to 1 at the bottom (black).
        const double down = (y + 0.5) / height;
        for (int32_t x = 0; x < width; ++x) {
            const double hue = 6.0 * x / width;
            const int sector = static_cast<int>(hue);
            const double f = hue - sector;
            double rgb[3];
            switch (sector % 6) {
                case 0: rgb[0] = 1, rgb[1] = f, rgb[2] = 0; break;
                case 1: rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0; break;
                case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = f; break;
                case 3: rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1; break;
                case 4: rgb[0] = f, rgb[1] = 0, rgb[2] = 1; break;
                default: rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f; break;
            }
            uint8_t* out = &rows[static_cast<size_t>(row) * stride + 3 * x];
            for (int c = 0; c < 3; ++c) {
                const double level = down < 0.5 ? 1 - (1 - rgb[c]) * down * 2 : rgb[c] * (1 - down) * 2;
                out[2 - c] = static_cast<uint8_t>(std::lround(level * 255));  // blue, green, red
            }
        }
    }
    return bmpFile(width, height, 24, {}, rows);
}

Bytes expectedFile(const std::string& input, const Adjustment& adjustment) {
    // The picture as loaded: 24-bit rows, bottom row first.
    DibImage image;
    if (image.load(input.c_str()) != IMG_OK) {
        image.release();
        return Bytes();
    }
    const int32_t width = image.width, height = image.height;
    Bytes rows(image.pixels, image.pixels + image.pixelBytes);
    image.release();
    // Apply starts again from those rows; with the check box off it leaves
    // them as they are. The pixels go top row first, left to right, as the
    // HSV records do; row padding has no record and stays.
    if (adjustment.on) {
        const HsvShift shift = makeHsvShift(adjustment.hue, adjustment.saturation, adjustment.value);
        const uint32_t stride = dibStride(width, 24);
        for (int32_t row = height - 1; row >= 0; --row) {
            uint8_t* start = &rows[static_cast<size_t>(row) * stride];
            for (int32_t x = 0; x < width; ++x) adjustPixel(start + 3 * x, shift);
        }
    }
    return savedBmpFile(width, height, rows);
}

// The HSV records of one image, one HsvPixel per pixel, top row first:
// record k = y × width + x is the pixel in row y from the top and column x
// from the left. The image's 24-bit pixel buffer is bottom-up, so record row
// y pairs with buffer row height − 1 − y; row padding has no records.
//
//   HsvBuffer hsv;
//   if (hsv.build(image.pixels, image.width, image.height) != RC_DONE) ...;
//   hsv.adjust(hue, saturation, value);
//   hsv.writeTo(image.pixels);
//   hsv.release();
//
// The program's Apply restores the records and the pixels from copies taken
// after the load, then adjusts and writes back; applyFrom does all of that
// in one pass over the records.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"

class HsvBuffer {
public:
    // Every pixel at most: width × height × 24 bytes must fit byteSize.
    static constexpr uint32_t MAX_PIXELS = 0xFFFFFFFFu / sizeof(HsvPixel);  // 178,956,970

    HsvBuffer();
    HsvBuffer(const HsvBuffer&) = delete;
    HsvBuffer& operator=(const HsvBuffer&) = delete;

    // Frees any previous records and converts every pixel of a 24-bit
    // bottom-up buffer (rows of dibStride(width, 24) bytes) with rgbToHsv.
    // RC_DONE; IMG_NO_MEMORY when there are more than MAX_PIXELS pixels or
    // the records cannot be allocated; IMG_NO_DATA when width or height is
    // not positive. On failure the buffer is left empty (no records, every
    // field 0) and pixels is not read.
    int build(const uint8_t* pixels, int32_t width, int32_t height);
    // Rounds every hue to a whole degree and turns it by hueShift (0..359),
    // and adds saturationShift and valueShift (−100..100) hundredths to
    // saturation and value, clamping both to 0..1. Does nothing without
    // records.
    void adjust(int hueShift, int saturationShift, int valueShift);
    // Converts every record back into pixels (same layout as for build) with
    // hsvToRgb, leaving row padding untouched. RC_CANCELLED without touching
    // pixels when there are no records, else RC_DONE.
    int writeTo(uint8_t* pixels) const;
    // One pass with the results of: copying baselinePixels (the image's
    // dibStride(width, 24) × height bytes) over pixels and baselineRecords
    // (byteSize bytes) over records, then adjust(hueShift, saturationShift,
    // valueShift) and writeTo(pixels). The records end as adjust leaves
    // them, the pixels as writeTo leaves them, with the row padding taken
    // from baselinePixels. baselineRecords may be records itself.
    // RC_CANCELLED without touching anything when there are no records,
    // else RC_DONE.
    int applyFrom(const HsvPixel* baselineRecords, const uint8_t* baselinePixels, uint8_t* pixels,
                  int hueShift, int saturationShift, int valueShift);
    // Frees the records and sets them null; the other fields stay. Safe on
    // an empty buffer and more than once.
    void release();

    HsvPixel* records;  // owned; width × height records, zero-filled when allocated
    uint32_t byteSize;  // width × height × 24
    int32_t width;
    int32_t height;
};

// The row passes of the engine against the plain per-pixel functions over
// every one of the 16,777,216 colours: rgbRowToHsv (build) against rgbToHsv,
// hsvRowToRgb (writeTo) against hsvToRgb, and the one-pass Apply
// (applyFrom) against shiftRecord then hsvToRgb for a table of shifts. Every
// record must match to the bit and every pixel to the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/hsv_buffer.h"
#include "colour/hsv_shift.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

// The cube in slices of 65,536 colours, each a picture of 4096 × 16 pixels.
const int32_t SLICE_WIDTH = 4096;
const int32_t SLICE_HEIGHT = 16;
const uint32_t SLICE_COLOURS = SLICE_WIDTH * SLICE_HEIGHT;
const uint32_t SLICES = (1u << 24) / SLICE_COLOURS;

// Pixel k of the walk (top row first) of a slice.
size_t walkOffset(uint32_t k) {
    const uint32_t row = SLICE_HEIGHT - 1 - k / SLICE_WIDTH;
    return size_t(row) * SLICE_WIDTH * 3 + 3 * (k % SLICE_WIDTH);
}

// One slice at a time: its pixels and the records rgbToHsv gives for them.
// The buffers are reused from slice to slice.
struct Slice {
    std::vector<uint8_t> pixels;
    std::vector<HsvPixel> records;

    Slice() : pixels(size_t(SLICE_COLOURS) * 3), records(SLICE_COLOURS) {}

    void fill(uint32_t n) {
        for (uint32_t k = 0; k < SLICE_COLOURS; ++k) {
            const uint32_t colour = n * SLICE_COLOURS + k;
            uint8_t* p = &pixels[walkOffset(k)];
            p[2] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[0] = uint8_t(colour);
            rgbToHsv(p[2], p[1], p[0], &records[k]);
        }
    }
};

// A slice, a buffer of records the size of one and pixels to write into.
struct SliceRun {
    Slice slice;
    HsvBuffer hsv;
    std::vector<uint8_t> out;

    SliceRun() : out(slice.pixels.size()) {
        EXPECT_EQ(hsv.build(slice.pixels.data(), SLICE_WIDTH, SLICE_HEIGHT), RC_DONE);
    }
    ~SliceRun() { hsv.release(); }
};

bool sameBits(const HsvPixel& a, const HsvPixel& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Pixel k of bgr is what hsvToRgb makes of record.
bool convertsTo(const HsvPixel& record, const std::vector<uint8_t>& bgr, uint32_t k) {
    int red, green, blue;
    hsvToRgb(record.hue, record.saturation, record.value, &red, &green, &blue);
    const uint8_t* p = &bgr[walkOffset(k)];
    return p[2] == red && p[1] == green && p[0] == blue;
}

TEST(RowPassCube, BuildGivesTheRecordsOfRgbToHsv) {
    uint64_t differ = 0;
    Slice slice;
    for (uint32_t n = 0; n < SLICES; ++n) {
        slice.fill(n);
        HsvBuffer hsv;
        ASSERT_EQ(hsv.build(slice.pixels.data(), SLICE_WIDTH, SLICE_HEIGHT), RC_DONE);
        for (uint32_t k = 0; k < SLICE_COLOURS; ++k) differ += !sameBits(hsv.records[k], slice.records[k]);
        hsv.release();
    }
    EXPECT_EQ(differ, 0u);
}

TEST(RowPassCube, WriteToGivesThePixelsOfHsvToRgb) {
    // Unshifted records: hues with fractions, some rounding up to 360.
    uint64_t differ = 0;
    SliceRun run;
    for (uint32_t n = 0; n < SLICES; ++n) {
        run.slice.fill(n);
        memcpy(run.hsv.records, run.slice.records.data(), run.hsv.byteSize);
        ASSERT_EQ(run.hsv.writeTo(run.out.data()), RC_DONE);
        for (uint32_t k = 0; k < SLICE_COLOURS; ++k)
            differ += !convertsTo(run.slice.records[k], run.out, k);
    }
    EXPECT_EQ(differ, 0u);
}

struct Shifts {
    int hue, saturation, value;
};

std::ostream& operator<<(std::ostream& out, const Shifts& s) {
    return out << "(" << s.hue << ", " << s.saturation << ", " << s.value << ")";
}

class ApplyCube : public testing::TestWithParam<Shifts> {};

TEST_P(ApplyCube, OnePassGivesTheRecordsAndPixelsOfTheSteps) {
    const Shifts s = GetParam();
    const HsvShift shift = makeHsvShift(s.hue, s.saturation, s.value);
    uint64_t recordsDiffer = 0, pixelsDiffer = 0;
    SliceRun run;
    for (uint32_t n = 0; n < SLICES; ++n) {
        run.slice.fill(n);
        ASSERT_EQ(run.hsv.applyFrom(run.slice.records.data(), run.slice.pixels.data(), run.out.data(),
                                    s.hue, s.saturation, s.value),
                  RC_DONE);
        for (uint32_t k = 0; k < SLICE_COLOURS; ++k) {
            HsvPixel expected = run.slice.records[k];
            shiftRecord(&expected, shift);
            recordsDiffer += !sameBits(run.hsv.records[k], expected);
            pixelsDiffer += !convertsTo(expected, run.out, k);
        }
    }
    EXPECT_EQ(recordsDiffer, 0u);
    EXPECT_EQ(pixelsDiffer, 0u);
}

// No shift; turns alone (one, a third, all but one degree); saturation and
// value to both ends; mixtures.
INSTANTIATE_TEST_SUITE_P(Shifts, ApplyCube,
                         testing::Values(Shifts{0, 0, 0}, Shifts{120, 0, 0}, Shifts{359, -100, 100},
                                         Shifts{17, 35, -42}, Shifts{200, 100, 0},
                                         Shifts{90, 50, -100}, Shifts{1, -1, 1},
                                         Shifts{300, -35, 58}));

}  // namespace

/*
 * Drives HsvBuffer through its cycle on tiny 24-bit images: build turns pixels into HSV records,
 * adjust changes the records in place, writeTo turns them back into pixels and release drops them.
 * The helpers either run one pixel through the whole cycle or put a single record straight into a
 * buffer, so that adjust can be checked without the rounding of the conversions. The later tests
 * cover the state between calls: the order of the records, sizes after release, a second build,
 * and the empty state that a refused size leaves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/hsv_buffer.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/colour_values.h"

namespace {

// A 24-bit bottom-up pixel buffer; every padding byte holds PADDING so that
// a write into the padding shows.
const uint8_t PADDING = 0xAB;

// Owns its bytes. stride has to stay declared before bytes, because members are initialised in
// declaration order and the size of bytes is computed from stride. A 3 × 2 image has a stride of
// 12 and so 24 bytes.
struct Pixels {
    int32_t width, height;
    uint32_t stride;
    std::vector<uint8_t> bytes;

    Pixels(int32_t w, int32_t h)
        : width(w), height(h), stride(dibStride(w, 24)), bytes(size_t(stride) * h, PADDING) {}

    // (x, y) counted from the top left of the picture.
    uint8_t* at(int32_t x, int32_t y) { return &bytes[size_t(height - 1 - y) * stride + 3 * x]; }
    void set(int32_t x, int32_t y, Rgb c) { putPixel(at(x, y), c); }
    Rgb get(int32_t x, int32_t y) { return pixelAt(at(x, y)); }
};

// One pixel built, adjusted and written back.
Rgb adjustOne(Rgb in, int hue, int saturation, int value) {
    Pixels image(1, 1);
    image.set(0, 0, in);
    HsvBuffer hsv;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning Rgb cannot do.
    EXPECT_EQ(hsv.build(image.bytes.data(), 1, 1), RC_DONE);
    hsv.adjust(hue, saturation, value);
    EXPECT_EQ(hsv.writeTo(image.bytes.data()), RC_DONE);
    hsv.release();
    return image.get(0, 0);
}

// Six colours, top row first, that come back unchanged from a pass with
// shifts 0; as a 3 × 2 image they have three bytes of padding per row.
const Rgb SAMPLE[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                          {{200, 100, 50}, {255, 255, 0}, {128, 128, 128}}};

Pixels sampleImage() {
    Pixels image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.set(x, y, SAMPLE[y][x]);
    return image;
}

// One record passed through adjust in a buffer that borrows it.
HsvPixel adjustRecord(HsvPixel record, int hue, int saturation, int value) {
    HsvBuffer hsv;
    // Points at the by-value parameter, so adjust changes this copy and the caller's record stays
    // as it was.
    hsv.records = &record;
    hsv.width = 1;
    hsv.height = 1;
    hsv.adjust(hue, saturation, value);
    // Detached before hsv goes out of scope: the record lives on the stack and must not be freed
    // as if the buffer owned it.
    hsv.records = nullptr;
    return record;
}

}  // namespace

TEST(HsvBuffer, NewBufferIsEmpty) {
    HsvBuffer hsv;
    EXPECT_EQ(hsv.records, nullptr);
    EXPECT_EQ(hsv.byteSize, 0u);
    EXPECT_EQ(hsv.width, 0);
    EXPECT_EQ(hsv.height, 0);
}

// Whole passes from pixel to pixel. Green turned by 359 has hue 120 + 359 = 479, which wraps to
// 119; one degree short of green leaves red at 255 / 60 = 4.25, stored as 4. Taking all saturation
// from pure red keeps its value at 1, so the result is white and not a grey.
TEST(HsvBuffer, AdjustmentExamples) {
    struct Case {
        Rgb in;
        int hue, saturation, value;
        Rgb out;
    } cases[] = {
        // Shifts of 0 still round the hue and truncate on the way back.
        {{255, 128, 0}, 0, 0, 0, {255, 127, 0}},
        {{200, 100, 50}, 0, 0, 0, {200, 100, 50}},
        {{255, 0, 0}, 120, 0, 0, {0, 255, 0}},
        {{255, 0, 0}, 0, -100, 0, {255, 255, 255}},
        {{0, 255, 0}, 0, -100, 0, {255, 255, 255}},
        {{200, 100, 50}, 0, 0, 100, {255, 127, 64}},
        {{200, 100, 50}, 0, 0, -100, {0, 0, 0}},
        {{255, 255, 255}, 0, 0, -100, {0, 0, 0}},
        // Greys carry hue 0, so saturation tints them red.
        {{100, 100, 100}, 0, 100, 0, {100, 0, 0}},
        {{100, 100, 100}, 90, 50, 0, {74, 100, 49}},
        {{0, 255, 0}, 359, 0, 0, {4, 255, 0}},
        // Hue 359.76… rounds to 360 and wraps to 0 before the way back.
        {{255, 0, 1}, 0, 0, 0, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " by " << c.hue << ", " << c.saturation << ", "
                                        << c.value);
        EXPECT_EQ(adjustOne(c.in, c.hue, c.saturation, c.value), c.out);
    }
}

// The hue must be rounded before it is wrapped: 359.7647 becomes 360 and then 0, while wrapping
// first would leave 360 behind. A half goes up, so 0.5 gives 1.
TEST(HsvBuffer, AdjustLeavesWholeHuesTurnedAndWrapped) {
    struct Case {
        double storedHue;
        int shift;
        double hue;
    } cases[] = {
        {1, 359, 0},   {30.117, 0, 30}, {359.7647, 0, 0}, {359.7647, 1, 1},
        {120, 359, 119}, {0.5, 0, 1},   {240, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedHue << " + " << c.shift);
        // With shifts of 0 the other two fields must come back bit for bit, hence the exact
        // comparisons.
        const HsvPixel record = adjustRecord({c.storedHue, 0.25, 0.5}, c.shift, 0, 0);
        EXPECT_EQ(record.hue, c.hue);
        EXPECT_EQ(record.saturation, 0.25);
        EXPECT_EQ(record.value, 0.5);
    }
}

// Saturation and value shifts count in hundredths: 0.25 shifted by 50 is 0.75. Sums outside 0 to 1
// stop at the nearer end, as 0.5 shifted by 100 does at 1.
TEST(HsvBuffer, AdjustAddsShiftsAndClampsToUnitRange) {
    struct Case {
        double stored;
        int shift;
        double expected;
    } cases[] = {
        {0.5, 100, 1.0}, {0.5, -100, 0.0}, {0.0, -1, 0.0}, {1.0, 1, 1.0},
        {0.25, 50, 0.75}, {0.3, 0, 0.3},   {0.0, 100, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " + " << c.shift);
        const HsvPixel record = adjustRecord({10, c.stored, c.stored}, 0, c.shift, c.shift);
        EXPECT_EQ(record.saturation, c.expected);
        EXPECT_EQ(record.value, c.expected);
    }
}

// Records run from the top row down although the pixel rows are stored bottom-up. Yellow at x 1, y
// 1 is record 1 * 3 + 1 = 4, yet its bytes start at offset 3, in the first stored row.
TEST(HsvBuffer, BuildSetsSizesAndRecordsTopRowFirst) {
    Pixels image = sampleImage();
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(image.bytes.data(), 3, 2), RC_DONE);
    EXPECT_EQ(hsv.width, 3);
    EXPECT_EQ(hsv.height, 2);
    EXPECT_EQ(hsv.byteSize, 3u * 2u * 24u);
    ASSERT_NE(hsv.records, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            HsvPixel expected;
            // The expected record comes from the same conversion function, so this checks which
            // pixel each record was made from, not the formula.
            rgbToHsv(SAMPLE[y][x].red, SAMPLE[y][x].green, SAMPLE[y][x].blue, &expected);
            const HsvPixel& got = hsv.records[y * 3 + x];
            EXPECT_EQ(got.hue, expected.hue);
            EXPECT_EQ(got.saturation, expected.saturation);
            EXPECT_EQ(got.value, expected.value);
        }
    }
    hsv.release();
}

// Writing into a second image rather than the source means that a pixel writeTo skipped would
// still hold PADDING and fail the comparison.
TEST(HsvBuffer, WriteToFillsPixelsInTheSameOrderAndLeavesPadding) {
    Pixels image = sampleImage();
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(image.bytes.data(), 3, 2), RC_DONE);

    Pixels target(3, 2);  // every byte PADDING
    hsv.adjust(0, 0, 0);
    EXPECT_EQ(hsv.writeTo(target.bytes.data()), RC_DONE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(target.get(x, y), SAMPLE[y][x]) << x << "," << y;
    // Three pixels fill bytes 0 to 8 of each 12-byte row, which leaves 9 to 11 as padding.
    for (int row = 0; row < 2; ++row)
        for (uint32_t i = 9; i < 12; ++i) EXPECT_EQ(target.bytes[row * 12 + i], PADDING);
    hsv.release();
}

TEST(HsvBuffer, OnePixelWritesThreeBytesOfItsFourByteRow) {
    Pixels image(1, 1);
    image.set(0, 0, {10, 20, 30});
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(image.bytes.data(), 1, 1), RC_DONE);
    EXPECT_EQ(hsv.byteSize, 24u);
    // Filled with something other than PADDING, so a padding byte copied over from the source
    // image would show as well.
    std::vector<uint8_t> target(4, 0xEE);
    EXPECT_EQ(hsv.writeTo(target.data()), RC_DONE);
    EXPECT_NE(target[0], 0xEE);
    EXPECT_EQ(target[3], 0xEE);
    hsv.release();
}

// Covers both ways to have no records: never built, and built then released. The released buffer
// still has its width and height of 1, so writeTo cannot go by the sizes alone.
TEST(HsvBuffer, WriteToWithoutRecordsIsCancelledAndTouchesNothing) {
    std::vector<uint8_t> target(4, 0xEE);
    HsvBuffer empty;
    EXPECT_EQ(empty.writeTo(target.data()), RC_CANCELLED);

    Pixels image(1, 1);
    HsvBuffer released;
    ASSERT_EQ(released.build(image.bytes.data(), 1, 1), RC_DONE);
    released.release();
    EXPECT_EQ(released.writeTo(target.data()), RC_CANCELLED);
    EXPECT_EQ(target, std::vector<uint8_t>(4, 0xEE));
}

// The sizes outlive the records: two records of 24 bytes still read as 48 after release. A null
// records pointer is therefore the sign of an empty buffer, not a zero size.
TEST(HsvBuffer, ReleaseFreesRecordsOnlyAndMayRepeat) {
    Pixels image(2, 1);
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(image.bytes.data(), 2, 1), RC_DONE);
    hsv.release();
    EXPECT_EQ(hsv.records, nullptr);
    EXPECT_EQ(hsv.byteSize, 48u);
    EXPECT_EQ(hsv.width, 2);
    EXPECT_EQ(hsv.height, 1);
    hsv.release();
    EXPECT_EQ(hsv.records, nullptr);
    hsv.adjust(10, 10, 10);  // no records: nothing to do
}

// Builds twice with no release between. The second image differs in size and hue, so a record left
// from the red one would show as hue 0 instead of 120.
TEST(HsvBuffer, RebuildReplacesTheRecords) {
    Pixels red(1, 1);
    red.set(0, 0, {255, 0, 0});
    Pixels green(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) green.set(x, y, {0, 255, 0});
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(red.bytes.data(), 1, 1), RC_DONE);
    ASSERT_EQ(hsv.build(green.bytes.data(), 2, 2), RC_DONE);
    EXPECT_EQ(hsv.byteSize, 96u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(hsv.records[k].hue, 120.0);
    hsv.release();
}

TEST(HsvBuffer, SizesBeyondThirtyTwoBitsFailBeforeAnyAllocation) {
    // At 24 bytes a record this many take 4294967280 bytes, the last multiple of 24 within 32
    // bits; one more record would need 4294967304.
    EXPECT_EQ(HsvBuffer::MAX_PIXELS, 178956970u);
    // pixels is never read on failure; a one-pixel buffer stands in for it.
    Pixels image(1, 1);
    // Each side has to be checked by itself: -3 x -4 multiplies to a harmless-looking 12.
    struct Case {
        int32_t width, height;
        int code;
    } cases[] = {
        {178956971, 1, IMG_NO_MEMORY},
        {1, 178956971, IMG_NO_MEMORY},
        {13378, 13378, IMG_NO_MEMORY},  // 178,970,884 pixels
        {65536, 65536, IMG_NO_MEMORY},  // 2^32 pixels: 0 in 32-bit arithmetic
        {2147483647, 2, IMG_NO_MEMORY},
        {0, 5, IMG_NO_DATA},
        {5, 0, IMG_NO_DATA},
        {-3, 4, IMG_NO_DATA},
        {-3, -4, IMG_NO_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        HsvBuffer hsv;
        // Starts from a filled buffer, so the failed build below has to clear the old records and
        // sizes rather than merely leave an empty buffer alone.
        ASSERT_EQ(hsv.build(image.bytes.data(), 1, 1), RC_DONE);
        EXPECT_EQ(hsv.build(image.bytes.data(), c.width, c.height), c.code);
        // A failed build leaves one defined state: empty, like a new buffer.
        EXPECT_EQ(hsv.records, nullptr);
        EXPECT_EQ(hsv.byteSize, 0u);
        EXPECT_EQ(hsv.width, 0);
        EXPECT_EQ(hsv.height, 0);
        std::vector<uint8_t> target(4, 0xEE);
        EXPECT_EQ(hsv.writeTo(target.data()), RC_CANCELLED);
        // Must do nothing on the emptied buffer. No release follows, as the failed build left no
        // records to free.
        hsv.adjust(1, 1, 1);
    }
}

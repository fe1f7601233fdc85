// RgbShiftTable's set-up and release, and the records-free pass with its
// table where the cube test does not reach: rows of every short length and
// of whole pieces and more, starting at every byte offset, with the bytes
// around a row left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "colour/row_pass.h"
#include "support/colour_values.h"
#include "support/instruction_sets.h"

namespace {

TEST(RgbShiftTable, HasItsTableForPicturesFromItsSizeOnAndNoneAfterRelease) {
    RgbShiftTable table;
    EXPECT_EQ(table.levels, nullptr);
    const HsvShift shift = makeHsvShift(200, -30, 40);
    table.setUp(shift, RgbShiftTable::MIN_PIXELS - 1);
    EXPECT_EQ(table.levels, nullptr);
    EXPECT_EQ(table.shift.hue, 200);
    EXPECT_EQ(table.shift.saturation, shift.saturation);
    EXPECT_EQ(table.shift.value, shift.value);
    table.setUp(shift, RgbShiftTable::MIN_PIXELS);
    EXPECT_NE(table.levels, nullptr);
    // A second set-up frees the first one's table.
    table.setUp(makeHsvShift(1, 2, 3), 0);
    EXPECT_EQ(table.levels, nullptr);
    EXPECT_EQ(table.shift.hue, 1);
    table.setUp(shift, uint64_t(1) << 40);
    EXPECT_NE(table.levels, nullptr);
    table.release();
    EXPECT_EQ(table.levels, nullptr);
    table.release();
    EXPECT_EQ(table.levels, nullptr);
}

// Pixels of every kind: random channels, greys, two channels equal (the
// maximum or the minimum tied), black and white.
std::vector<uint8_t> variedPixels(uint32_t count) {
    std::vector<uint8_t> bgr(size_t(count) * 3);
    uint32_t state = 0x9E3779B9u;
    for (uint32_t k = 0; k < count; ++k) {
        state = state * 1664525u + 1013904223u;
        uint8_t* p = &bgr[size_t(k) * 3];
        p[0] = uint8_t(state >> 8);
        p[1] = uint8_t(state >> 16);
        p[2] = uint8_t(state >> 24);
        switch (k % 7) {
        case 1: p[1] = p[2] = p[0]; break;
        case 3: p[1] = p[2]; break;
        case 5: p[0] = p[2]; break;
        case 6: p[0] = p[1] = p[2] = uint8_t(k % 2 ? 255 : 0); break;
        }
    }
    return bgr;
}

// rgbToHsv, shiftRecord and hsvToRgb for each pixel in place.
void shiftByTheSteps(uint8_t* bgr, uint32_t count, const HsvShift& shift) {
    for (uint32_t k = 0; k < count; ++k, bgr += 3) {
        HsvPixel record;
        rgbToHsv(bgr[2], bgr[1], bgr[0], &record);
        shiftRecord(&record, shift);
        putPixel(bgr, toRgb(record));
    }
}

TEST(RgbShiftTable, PassWithTheTableGivesTheStepsForEveryLengthAndOffset) {
    // A block is 8 pixels in AVX2, 4 in SSE2 and 2 in scalar code, a piece
    // 16 blocks: lengths below a block, up to several, a piece and more.
    std::vector<uint32_t> lengths;
    for (uint32_t count = 0; count <= 40; ++count) lengths.push_back(count);
    for (uint32_t count : {63u, 64u, 65u, 127u, 128u, 129u, 300u}) lengths.push_back(count);
    const size_t GUARD = 32;
    const std::vector<uint8_t> pixels = variedPixels(300);
    for (const HsvShift& shift : {makeHsvShift(17, 35, -42), makeHsvShift(300, -100, 100)}) {
        RgbShiftTable table;
        table.setUp(shift, RgbShiftTable::MIN_PIXELS);
        ASSERT_NE(table.levels, nullptr);
        for (InstructionSet set : runnableInstructionSets()) {
            useRowPassInstructionSet(set);
            for (uint32_t count : lengths) {
                for (size_t offset = 0; offset < 4; ++offset) {
                    SCOPED_TRACE(testing::Message() << instructionSetName(set) << ", shift " << shift.hue << ", "
                                                    << count << " pixels at offset " << offset);
                    std::vector<uint8_t> row(GUARD + offset + 3 * 300 + GUARD, 0x5A);
                    std::copy(pixels.begin(), pixels.begin() + 3 * count, row.begin() + GUARD + offset);
                    std::vector<uint8_t> expected = row;
                    shiftByTheSteps(&expected[GUARD + offset], count, shift);
                    shiftRgbRow(&row[GUARD + offset], count, table);
                    EXPECT_EQ(row, expected);
                }
            }
        }
        table.release();
    }
}

}  // namespace

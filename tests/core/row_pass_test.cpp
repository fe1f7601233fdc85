// The row passes on what the cube does not reach: records outside the
// ranges of the fast pass (they take the plain functions), odd row lengths,
// row padding, shifts outside the slider's range, and the contract of
// applyFrom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"
#include "colour/hsv_buffer.h"
#include "colour/hsv_shift.h"
#include "colour/row_pass.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/colour_values.h"
#include "support/instruction_sets.h"

namespace {

// What a pixel buffer holds of hsvToRgb's result for record: each channel's
// low byte, as the row passes store it (records outside the ranges may give
// channels outside 0..255).
Rgb storedRgb(const HsvPixel& record) {
    uint8_t bgr[3];
    putPixel(bgr, toRgb(record));
    return pixelAt(bgr);
}

// Runs check once on each instruction set of the passes the processor runs,
// and leaves the passes at the widest.
void forEachInstructionSet(const std::function<void()>& check) {
    for (InstructionSet set : runnableInstructionSets()) {
        useRowPassInstructionSet(set);
        SCOPED_TRACE(instructionSetName(set));
        check();
    }
}

// Records the fast pass hands to the plain functions, each beside an
// ordinary one so that a pair holds one of each.
const HsvPixel ORDINARY = {123.4, 0.5, 0.75};
const HsvPixel OUTSIDE[] = {
    {-0.7, 0.5, 0.5},     // floor(hue + 0.5) is −1
    {-0.5, 0.5, 0.5},     // hue + 0.5 is 0: still inside
    {-0.51, 0.5, 0.5},    // just below
    {359.5, 0.5, 0.5},    // rounds to 360
    {359.49, 0.5, 0.5},   // rounds to 359
    {360.49, 0.5, 0.5},   // rounds to 360
    {360.5, 0.5, 0.5},    // rounds to 361
    {719.6, 0.5, 0.5},    // two turns less a little
    {-1e9, 0.5, 0.5},     // far below
    {1e9, 0.5, 0.5},      // far above
    {10.0, 1.5, 0.5},     // saturation above 1
    {10.0, -0.2, 0.5},    // saturation below 0
    {10.0, 0.5, 1.25},    // value above 1
    {10.0, 0.5, -0.3},    // value below 0
    {10.0, -0.0, 0.5},    // negative zero
    {10.0, 0.5, -0.0},
    {10.0, 1.0, 1.0},     // the ends of the ranges
    {10.0, 0.0, 0.0},
};

// ORDINARY, one OUTSIDE record, ORDINARY, ORDINARY, OUTSIDE again: five
// records, so the row also has a lone last record.
std::vector<HsvPixel> rowAround(const HsvPixel& outside) {
    return {ORDINARY, outside, ORDINARY, ORDINARY, outside};
}

bool runs(const std::vector<InstructionSet>& sets, InstructionSet set) {
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

// Every test of the passes runs on these sets, so none may be missing: the
// scalar passes on every processor, and the SSE2 ones wherever the target
// is compiled for SSE2 (the fallback of x86 processors without AVX2).
TEST(RowPass, TheBuildHasThePassesOfItsTarget) {
    const std::vector<InstructionSet> sets = runnableInstructionSets();
    EXPECT_TRUE(runs(sets, INSTRUCTION_SET_SCALAR));
#if defined(__SSE2__)
    EXPECT_TRUE(runs(sets, INSTRUCTION_SET_SSE2));
#endif
}

TEST(RowPass, WriteToTakesThePlainConversionOutsideItsRanges) {
    forEachInstructionSet([&] {
        for (const HsvPixel& outside : OUTSIDE) {
            SCOPED_TRACE(testing::Message() << "record " << outside.hue << ", " << outside.saturation
                                            << ", " << outside.value);
            const std::vector<HsvPixel> row = rowAround(outside);
            std::vector<uint8_t> bgr(row.size() * 3);
            hsvRowToRgb(row.data(), uint32_t(row.size()), bgr.data());
            for (size_t k = 0; k < row.size(); ++k) EXPECT_EQ(pixelAt(&bgr[3 * k]), storedRgb(row[k])) << k;
        }
    });
}

// shiftHsvRowToRgb over row: each record as shiftRecord leaves it and each
// pixel as hsvToRgb makes it of that. The adjusted records start offset
// records into their buffer, so that offsets 0..3 put them at each 8-byte
// place of a 32-byte line.
void expectShiftedAsTheSteps(const std::vector<HsvPixel>& row, const HsvShift& shift, size_t offset = 0) {
    std::vector<HsvPixel> buffer(row.size() + offset);
    HsvPixel* adjusted = buffer.data() + offset;
    std::vector<uint8_t> bgr(row.size() * 3);
    shiftHsvRowToRgb(row.data(), uint32_t(row.size()), shift, adjusted, bgr.data());
    for (size_t k = 0; k < row.size(); ++k) {
        HsvPixel expected = row[k];
        shiftRecord(&expected, shift);
        EXPECT_TRUE(sameBits(adjusted[k], expected)) << k;
        EXPECT_EQ(pixelAt(&bgr[3 * k]), storedRgb(expected)) << k;
    }
}

TEST(RowPass, ShiftedConversionTakesThePlainStepsOutsideItsRanges) {
    forEachInstructionSet([&] {
        // The last shift is no slider's: its negative zeros meet the
        // records' own, and shiftRecord's clamp keeps a -0.0 sum.
        const HsvShift shifts[] = {makeHsvShift(0, 0, 0), makeHsvShift(359, 100, -100),
                                   makeHsvShift(1, -37, 12), HsvShift{0, -0.0, -0.0}};
        for (const HsvShift& shift : shifts) {
            for (const HsvPixel& outside : OUTSIDE) {
                SCOPED_TRACE(testing::Message() << "shift " << shift.hue << " record " << outside.hue
                                                << ", " << outside.saturation << ", " << outside.value);
                expectShiftedAsTheSteps(rowAround(outside), shift);
            }
        }
    });
}

TEST(RowPass, ShiftedConversionTakesThePlainStepsForTheBlockHoldingAnOutsideRecord) {
    // The pass takes the records before the first place where the adjusted
    // records can be streamed one by one (AVX2: up to three), then pieces of
    // up to eight blocks of two vectors, one vector, and the last records
    // one by one: 150 records make two whole pieces and a short one in
    // AVX2 (four lanes), more pieces in SSE2 and scalar code. One record
    // outside the ranges, at each position in turn, with the adjusted
    // records at each alignment.
    forEachInstructionSet([&] {
        const HsvShift shift = makeHsvShift(250, -20, 30);
        for (size_t offset = 0; offset < 4; ++offset) {
            for (size_t at = 0; at < 150; ++at) {
                SCOPED_TRACE(testing::Message() << "offset " << offset << ", outside record at " << at);
                std::vector<HsvPixel> row(150, ORDINARY);
                row[at] = OUTSIDE[0];
                expectShiftedAsTheSteps(row, shift, offset);
            }
        }
    });
}

TEST(RowPass, ShiftedConversionWithoutAdjustedRecordsWritesOnlyPixels) {
    forEachInstructionSet([&] {
        const std::vector<HsvPixel> row = rowAround(OUTSIDE[0]);
        const std::vector<HsvPixel> before = row;
        std::vector<uint8_t> withRecords(15), withoutRecords(15);
        std::vector<HsvPixel> adjusted(row.size());
        const HsvShift shift = makeHsvShift(40, 10, -10);
        shiftHsvRowToRgb(row.data(), 5, shift, adjusted.data(), withRecords.data());
        shiftHsvRowToRgb(row.data(), 5, shift, nullptr, withoutRecords.data());
        EXPECT_EQ(withRecords, withoutRecords);
        for (size_t k = 0; k < row.size(); ++k) EXPECT_TRUE(sameBits(row[k], before[k])) << k;
    });
}

TEST(RowPass, ForwardRowsOfEveryShortLengthMatchRgbToHsv) {
    forEachInstructionSet([&] {
        const uint8_t bgr[] = {0, 0, 255, 1, 0, 255, 9, 200, 200, 128, 128, 128, 50, 100, 200, 0, 0, 0, 7};
        for (uint32_t count = 0; count <= 6; ++count) {
            std::vector<HsvPixel> out(count + 1, HsvPixel{-1, -1, -1});
            rgbRowToHsv(bgr, count, out.data());
            for (uint32_t k = 0; k < count; ++k) {
                HsvPixel expected;
                rgbToHsv(bgr[3 * k + 2], bgr[3 * k + 1], bgr[3 * k], &expected);
                EXPECT_TRUE(sameBits(out[k], expected)) << count << " pixels, pixel " << k;
            }
            EXPECT_EQ(out[count].hue, -1) << "written past " << count << " pixels";
        }
    });
}

TEST(RowPass, SectorAndPositionOfEveryWholeHue) {
    // The fast pass takes floor(h × k60) as the sector and, for the one of q
    // and t that the sector uses, the distance |6h − (720 × pair + 360)|
    // with pair = floor(h × k60 / 2); hsvToRgb forms f as floor(6h) mod 360
    // and uses f in q (odd sectors) and 360 − f in t (even sectors).
    for (int h = 0; h < 360; ++h) {
        const double hd = h;
        const int sector = static_cast<int>(std::floor(hd * colour::k60));
        EXPECT_EQ(sector, h / 60) << h;
        const uint32_t f = static_cast<uint32_t>(std::floor(hd * 6.0)) % 360u;
        const double pair = std::floor(hd * (colour::k60 * 0.5));
        const double distance = std::fabs(hd * 6.0 - (pair * 720.0 + 360.0));
        EXPECT_EQ(distance, static_cast<double>(sector % 2 == 1 ? f : 360u - f)) << h;
    }
}

// A picture with padding (3 × 2: three bytes per row) and the program's
// baselines for it.
struct Picture {
    static const int32_t W = 3, H = 2;
    std::vector<uint8_t> baselinePixels;
    HsvBuffer hsv;
    std::vector<HsvPixel> baselineRecords;

    Picture() : baselinePixels(dibStride(W, 24) * H, 0xAB) {
        const uint8_t colours[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0},
                                       {50, 100, 200}, {0, 255, 255}, {128, 128, 128}};
        for (int k = 0; k < 6; ++k)
            memcpy(&baselinePixels[(k / W) * dibStride(W, 24) + 3 * (k % W)], colours[k], 3);
        EXPECT_EQ(hsv.build(baselinePixels.data(), W, H), RC_DONE);
        baselineRecords.assign(hsv.records, hsv.records + W * H);
    }
    ~Picture() { hsv.release(); }

    // The program's Apply as four steps.
    std::vector<uint8_t> applyInSteps(int hue, int saturation, int value) {
        std::vector<uint8_t> pixels = baselinePixels;
        memcpy(hsv.records, baselineRecords.data(), hsv.byteSize);
        hsv.adjust(hue, saturation, value);
        EXPECT_EQ(hsv.writeTo(pixels.data()), RC_DONE);
        return pixels;
    }
};

TEST(ApplyFrom, GivesThePixelsRecordsAndPaddingOfTheSteps) {
    forEachInstructionSet([&] {
        const struct {
            int hue, saturation, value;
        } shifts[] = {{0, 0, 0}, {120, 0, 0}, {359, -100, 100}, {17, 35, -42},
                      // Outside the slider's range: the steps themselves.
                      {-1, 0, 0}, {360, 10, 10}, {1000, -5, 5}};
        for (const auto& s : shifts) {
            SCOPED_TRACE(testing::Message() << "shifts " << s.hue << ", " << s.saturation << ", " << s.value);
            Picture picture;
            const std::vector<uint8_t> expected = picture.applyInSteps(s.hue, s.saturation, s.value);
            const std::vector<HsvPixel> expectedRecords(picture.hsv.records, picture.hsv.records + 6);
            std::vector<uint8_t> pixels(picture.baselinePixels.size(), 0x11);
            memset(picture.hsv.records, 0x22, picture.hsv.byteSize);
            ASSERT_EQ(picture.hsv.applyFrom(picture.baselineRecords.data(), picture.baselinePixels.data(),
                                            pixels.data(), s.hue, s.saturation, s.value),
                      RC_DONE);
            EXPECT_EQ(pixels, expected);
            for (int k = 0; k < 6; ++k) EXPECT_TRUE(sameBits(picture.hsv.records[k], expectedRecords[k])) << k;
        }
    });
}

TEST(ApplyFrom, MayTakeItsOwnRecordsAsTheBaseline) {
    Picture picture;
    const std::vector<uint8_t> expected = picture.applyInSteps(200, 30, -20);
    memcpy(picture.hsv.records, picture.baselineRecords.data(), picture.hsv.byteSize);
    std::vector<uint8_t> pixels(picture.baselinePixels.size());
    ASSERT_EQ(picture.hsv.applyFrom(picture.hsv.records, picture.baselinePixels.data(), pixels.data(),
                                    200, 30, -20),
              RC_DONE);
    EXPECT_EQ(pixels, expected);
}

TEST(ApplyFrom, WithoutRecordsIsCancelledAndTouchesNothing) {
    HsvBuffer empty;
    const std::vector<uint8_t> baseline(8, 0x33);
    std::vector<uint8_t> pixels(8, 0x44);
    const HsvPixel record = {1, 0.5, 0.5};
    EXPECT_EQ(empty.applyFrom(&record, baseline.data(), pixels.data(), 10, 0, 0), RC_CANCELLED);
    EXPECT_EQ(pixels, std::vector<uint8_t>(8, 0x44));
}

}  // namespace

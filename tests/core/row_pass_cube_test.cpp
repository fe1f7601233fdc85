// The row passes of the engine against the plain per-pixel functions over
// every one of the 16,777,216 colours: rgbRowToHsv (build) against rgbToHsv,
// hsvRowToRgb (writeTo) against hsvToRgb, and the one-pass Apply
// (applyFrom) and the batch tool's records-free pass (shiftRgbRow, with
// its table and without) against shiftRecord then hsvToRgb for a table of
// shifts, each on every instruction set of the passes the build has and the
// processor runs (scalar everywhere; SSE2 and AVX2 on x86).
// Every record must match to the bit and every pixel to the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/adjustment.h"
#include "colour/colour_conversion.h"
#include "colour/hsv_buffer.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "colour/row_pass.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/colour_cube.h"
#include "support/colour_values.h"
#include "support/instruction_sets.h"

namespace {

// One slice at a time: its pixels and the records rgbToHsv gives for them.
// The buffers are reused from slice to slice.
struct Slice {
    std::vector<uint8_t> pixels;
    std::vector<HsvPixel> records;

    Slice() : pixels(size_t(cube::SLICE_COLOURS) * 3), records(cube::SLICE_COLOURS) {}

    void fill(uint32_t n) {
        cube::fillSlice(n, pixels.data());
        for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
            const uint8_t* p = &pixels[cube::walkOffset(k)];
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
        EXPECT_EQ(hsv.build(slice.pixels.data(), cube::SLICE_WIDTH, cube::SLICE_HEIGHT), RC_DONE);
    }
    ~SliceRun() { hsv.release(); }
};

// Pixel k of bgr set to what hsvToRgb makes of record.
void convertInto(const HsvPixel& record, std::vector<uint8_t>& bgr, uint32_t k) {
    putPixel(&bgr[cube::walkOffset(k)], toRgb(record));
}

uint64_t pixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint64_t differ = 0;
    for (size_t o = 0; o < a.size(); o += 3) differ += memcmp(&a[o], &b[o], 3) != 0;
    return differ;
}

TEST(RowPassCube, BuildGivesTheRecordsOfRgbToHsv) {
    const std::vector<InstructionSet> runs = runnableInstructionSets();
    std::vector<uint64_t> differ(runs.size(), 0);
    Slice slice;
    for (uint32_t n = 0; n < cube::SLICES; ++n) {
        slice.fill(n);
        for (size_t i = 0; i < runs.size(); ++i) {
            useRowPassInstructionSet(runs[i]);
            HsvBuffer hsv;
            ASSERT_EQ(hsv.build(slice.pixels.data(), cube::SLICE_WIDTH, cube::SLICE_HEIGHT), RC_DONE);
            for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k)
                differ[i] += !sameBits(hsv.records[k], slice.records[k]);
            hsv.release();
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(differ[i], 0u) << instructionSetName(runs[i]);
}

TEST(RowPassCube, WriteToGivesThePixelsOfHsvToRgb) {
    // Unshifted records: hues with fractions, some rounding up to 360.
    const std::vector<InstructionSet> runs = runnableInstructionSets();
    std::vector<uint64_t> differ(runs.size(), 0);
    SliceRun run;
    std::vector<uint8_t> expected(run.out.size());
    for (uint32_t n = 0; n < cube::SLICES; ++n) {
        run.slice.fill(n);
        for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) convertInto(run.slice.records[k], expected, k);
        memcpy(run.hsv.records, run.slice.records.data(), run.hsv.byteSize);
        for (size_t i = 0; i < runs.size(); ++i) {
            useRowPassInstructionSet(runs[i]);
            ASSERT_EQ(run.hsv.writeTo(run.out.data()), RC_DONE);
            differ[i] += pixelsDiffering(run.out, expected);
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(differ[i], 0u) << instructionSetName(runs[i]);
}

}  // namespace

// Printed by GoogleTest for each instance below.
std::ostream& operator<<(std::ostream& out, const Adjustment& a) {
    return out << "(" << a.hue << ", " << a.saturation << ", " << a.value << ")";
}

namespace {

class ApplyCube : public testing::TestWithParam<Adjustment> {};

TEST_P(ApplyCube, OnePassAndRecordsFreePassGiveTheRecordsAndPixelsOfTheSteps) {
    const Adjustment s = GetParam();
    const HsvShift shift = makeHsvShift(s.hue, s.saturation, s.value);
    const std::vector<InstructionSet> runs = runnableInstructionSets();
    std::vector<uint64_t> recordsDiffer(runs.size(), 0), pixelsDiffer(runs.size(), 0);
    // The records-free pass as set up for the whole cube (with its table)
    // and for a picture too small for it.
    RgbShiftTable tables[2];
    tables[0].setUp(shift, uint64_t(cube::SLICES) * cube::SLICE_COLOURS);
    tables[1].setUp(shift, RgbShiftTable::MIN_PIXELS - 1);
    ASSERT_NE(tables[0].levels, nullptr);
    ASSERT_EQ(tables[1].levels, nullptr);
    std::vector<uint64_t> recordsFreeDiffer[2] = {std::vector<uint64_t>(runs.size(), 0),
                                                  std::vector<uint64_t>(runs.size(), 0)};
    SliceRun run;
    std::vector<HsvPixel> expectedRecords(cube::SLICE_COLOURS);
    std::vector<uint8_t> expectedPixels(run.out.size());
    for (uint32_t n = 0; n < cube::SLICES; ++n) {
        run.slice.fill(n);
        for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
            expectedRecords[k] = run.slice.records[k];
            shiftRecord(&expectedRecords[k], shift);
            convertInto(expectedRecords[k], expectedPixels, k);
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            useRowPassInstructionSet(runs[i]);
            ASSERT_EQ(run.hsv.applyFrom(run.slice.records.data(), run.slice.pixels.data(),
                                        run.out.data(), s.hue, s.saturation, s.value),
                      RC_DONE);
            for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k)
                recordsDiffer[i] += !sameBits(run.hsv.records[k], expectedRecords[k]);
            pixelsDiffer[i] += pixelsDiffering(run.out, expectedPixels);
            // The slice's rows are contiguous (no padding): one run.
            for (int t = 0; t < 2; ++t) {
                run.out = run.slice.pixels;
                shiftRgbRow(run.out.data(), cube::SLICE_COLOURS, tables[t]);
                recordsFreeDiffer[t][i] += pixelsDiffering(run.out, expectedPixels);
            }
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(recordsDiffer[i], 0u) << instructionSetName(runs[i]);
        EXPECT_EQ(pixelsDiffer[i], 0u) << instructionSetName(runs[i]);
        EXPECT_EQ(recordsFreeDiffer[0][i], 0u) << instructionSetName(runs[i]) << ", with the table";
        EXPECT_EQ(recordsFreeDiffer[1][i], 0u) << instructionSetName(runs[i]) << ", without the table";
    }
    for (RgbShiftTable& table : tables) table.release();
}

// No shift; turns alone (one, a third, all but one degree); saturation and
// value to both ends; mixtures.
INSTANTIATE_TEST_SUITE_P(Shifts, ApplyCube,
                         testing::Values(Adjustment{true, 0, 0, 0}, Adjustment{true, 120, 0, 0},
                                         Adjustment{true, 359, -100, 100}, Adjustment{true, 17, 35, -42},
                                         Adjustment{true, 200, 100, 0}, Adjustment{true, 90, 50, -100},
                                         Adjustment{true, 1, -1, 1}, Adjustment{true, 300, -35, 58}));

}  // namespace

// The adjustment of the pixels a selection picks (shiftSelectedRgbRow):
// over the whole colour cube it equals the full pass (shiftRgbRow) where
// the selection picks a colour and the input where it does not, for key
// colours and hue ranges of every shape, on every instruction set and with
// the pass's table and without; which colours are picked is judged by the
// tests' own reading of the rule (a key colour is left; a grey, whose
// channels are equal, has no hue; the whole degree floor(hue + 0.5), 360 as
// 0, walked from FROM to TO). Then colours at the ends of ranges, and runs
// of every length around the pass's chunks with the bytes around them left
// as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/hsv_shift.h"
#include "colour/pixel_selection.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "colour/selective_shift.h"
#include "support/colour_cube.h"
#include "support/instruction_sets.h"

namespace {

// The whole degrees ranges hold, each walked from its FROM a degree at a
// time, through 359 to 0, until its TO.
std::vector<bool> degreesIn(const std::vector<HueRange>& ranges) {
    std::vector<bool> in(360, false);
    for (const HueRange& range : ranges) {
        for (int d = range.from;; d = (d + 1) % 360) {
            in[static_cast<size_t>(d)] = true;
            if (d == range.to) break;
        }
    }
    return in;
}

// Whether the rule picks the colour red, green, blue: the tests' own
// reading of it, beside the code's.
struct Rule {
    const PixelSelection& selection;
    std::vector<bool> degrees;
    std::vector<bool> kept;  // a flag for every colour of the cube

    explicit Rule(const PixelSelection& s) : selection(s), degrees(degreesIn(s.hueRanges)), kept(size_t(1) << 24) {
        for (uint32_t colour : s.keptColours) kept[colour] = true;
    }

    bool picks(unsigned red, unsigned green, unsigned blue) const {
        if (kept[red << 16 | green << 8 | blue]) return false;
        if (selection.hueRanges.empty()) return true;
        if (red == green && green == blue) return false;
        HsvPixel record;
        rgbToHsv(red, green, blue, &record);
        const int degree = static_cast<int>(std::floor(record.hue + 0.5)) % 360;
        return degrees[static_cast<size_t>(degree)];
    }
};

struct CubeCase {
    const char* name;
    PixelSelection selection;
    uint64_t picked;  // colours of the cube the rule picks; 0: not known beforehand
};

// All colours but the 256 greys.
const uint64_t COLOURED = (uint64_t(1) << 24) - 256;

// 1000 key colours across the cube, out of order, each twice: more than
// are compared one by one.
PixelSelection manyKeys() {
    PixelSelection selection;
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 1000; ++i) selection.keptColours.push_back(i * 2654435761u % (1u << 24));
    return selection;
}

const CubeCase CUBE_CASES[] = {
    {"every hue 0-359", {{}, {{0, 359}}}, COLOURED},
    {"60-180, no wrap", {{}, {{60, 180}}}, 0},
    {"330-30, through 0", {{}, {{330, 30}}}, 0},
    {"0-0, the one degree at the turn", {{}, {{0, 0}}}, 0},
    {"359-359", {{}, {{359, 359}}}, 0},
    {"several: 10-20, 200-250, 355-5", {{}, {{10, 20}, {200, 250}, {355, 5}}}, 0},
    {"key colours", {{0xFF00FF, 0x000000, 0x808080, 0x123456}, {}}, (uint64_t(1) << 24) - 4},
    {"a key colour in a range: ff0000, 330-30", {{0xFF0000}, {{330, 30}}}, 0},
    {"1000 key colours, each given twice", manyKeys(), (uint64_t(1) << 24) - 1000},
};

// Named by GoogleTest in each case's messages.
void PrintTo(const CubeCase& c, std::ostream* os) { *os << c.name; }

class SelectiveShiftCube : public testing::TestWithParam<CubeCase> {};

TEST_P(SelectiveShiftCube, IsTheFullPassWherePickedAndTheInputElsewhere) {
    const CubeCase& c = GetParam();
    const Rule rule(c.selection);
    PreparedSelection prepared;
    prepared.setUp(c.selection);
    const HsvShift shift = makeHsvShift(150, 30, -20);
    RgbShiftTable tables[2];
    tables[0].setUp(shift, uint64_t(1) << 24);
    tables[1].setUp(shift, RgbShiftTable::MIN_PIXELS - 1);
    ASSERT_NE(tables[0].levels, nullptr);
    ASSERT_EQ(tables[1].levels, nullptr);
    const std::vector<InstructionSet> runs = runnableInstructionSets();
    std::vector<uint64_t> differ(runs.size() * 2, 0);
    uint64_t picked = 0, pickedAndChanged = 0;
    std::vector<uint8_t> input(size_t(cube::SLICE_COLOURS) * 3), full(input.size()), expected(input.size()),
        out(input.size());
    for (uint32_t n = 0; n < cube::SLICES; ++n) {
        cube::fillSlice(n, input.data());
        full = input;
        shiftRgbRow(full.data(), cube::SLICE_COLOURS, tables[0]);
        expected = input;
        for (size_t o = 0; o < input.size(); o += 3) {
            if (!rule.picks(input[o + 2], input[o + 1], input[o])) continue;
            ++picked;
            pickedAndChanged += memcmp(&full[o], &input[o], 3) != 0;
            memcpy(&expected[o], &full[o], 3);
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            useRowPassInstructionSet(runs[i]);
            for (int t = 0; t < 2; ++t) {
                out = input;
                shiftSelectedRgbRow(out.data(), cube::SLICE_COLOURS, tables[t], prepared);
                for (size_t o = 0; o < out.size(); o += 3) differ[i * 2 + t] += memcmp(&out[o], &expected[o], 3) != 0;
            }
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(differ[i * 2], 0u) << instructionSetName(runs[i]) << ", with the table";
        EXPECT_EQ(differ[i * 2 + 1], 0u) << instructionSetName(runs[i]) << ", without the table";
    }
    if (c.picked != 0) {
        EXPECT_EQ(picked, c.picked);
    }
    // The case tells something: colours picked, most of them changed by
    // the shift, and colours left.
    EXPECT_GT(pickedAndChanged, picked / 2);
    EXPECT_LT(picked, uint64_t(1) << 24);
    for (RgbShiftTable& table : tables) table.release();
    prepared.release();
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectiveShiftCube, testing::ValuesIn(CUBE_CASES),
                         [](const testing::TestParamInfo<CubeCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Ranges that split the circle between them pick every colour but the
// greys exactly once.
TEST(PixelSelection, RangesThatSplitTheCirclePickEachColourOnce) {
    const PixelSelection parts[] = {{{}, {{330, 30}}}, {{}, {{31, 179}}}, {{}, {{180, 180}}}, {{}, {{181, 329}}}};
    PreparedSelection prepared[4];
    for (int i = 0; i < 4; ++i) prepared[i].setUp(parts[i]);
    uint64_t once = 0, otherwise = 0;
    for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
        const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
        HsvPixel record;
        rgbToHsv(bgr[2], bgr[1], bgr[0], &record);
        int picks = 0;
        for (const PreparedSelection& p : prepared) picks += pixelSelected(p, bgr, &record);
        const bool grey = bgr[0] == bgr[1] && bgr[1] == bgr[2];
        (picks == (grey ? 0 : 1) ? once : otherwise) += 1;
    }
    EXPECT_EQ(once, uint64_t(1) << 24);
    EXPECT_EQ(otherwise, 0u);
    for (PreparedSelection& p : prepared) p.release();
}

// Colours at the ends of ranges, each with its whole hue (checked first,
// from rgbToHsv): both ends are in, the degrees beside them out; a hue
// just under 360 rounds to 360, which is 0; greys of every kind are in
// no range; a key colour is left whatever its hue.
TEST(PixelSelection, EndsOfRangesTheTurnAndGreys) {
    const struct Row {
        PixelSelection selection;
        uint8_t red, green, blue;
        int hue;  // the whole degree; -1 for a grey
        bool picked;
    } rows[] = {
        {{{}, {{60, 180}}}, 255, 255, 0, 60, true},    // FROM exactly
        {{{}, {{60, 180}}}, 0, 255, 255, 180, true},   // TO exactly
        {{{}, {{60, 180}}}, 255, 251, 0, 59, false},   // FROM - 1
        {{{}, {{60, 180}}}, 0, 252, 255, 181, false},  // TO + 1
        {{{}, {{330, 30}}}, 255, 0, 128, 330, true},
        {{{}, {{330, 30}}}, 255, 0, 130, 329, false},
        {{{}, {{330, 30}}}, 255, 128, 0, 30, true},
        {{{}, {{330, 30}}}, 255, 130, 0, 31, false},
        {{{}, {{330, 30}}}, 255, 0, 0, 0, true},
        {{{}, {{330, 30}}}, 255, 0, 255, 300, false},
        {{{}, {{0, 0}}}, 255, 0, 1, 0, true},         // 359.76 rounds to 360: 0
        {{{}, {{0, 0}}}, 255, 0, 2, 0, true},         // 359.53 likewise
        {{{}, {{0, 0}}}, 255, 0, 3, 359, false},      // 359.29
        {{{}, {{359, 359}}}, 255, 0, 1, 0, false},
        {{{}, {{359, 359}}}, 255, 0, 3, 359, true},
        {{{}, {{0, 359}}}, 1, 0, 0, 0, true},          // the least saturation there is
        {{{}, {{0, 359}}}, 0, 0, 0, -1, false},
        {{{}, {{0, 359}}}, 128, 128, 128, -1, false},
        {{{}, {{0, 359}}}, 255, 255, 255, -1, false},
        {{{}, {{0, 0}}}, 77, 77, 77, -1, false},       // a grey's hue is 0 in the engine
        {{{0xFF00FF}, {}}, 255, 0, 255, 300, false},
        {{{0xFF00FF}, {}}, 255, 0, 254, 300, true},
        {{{0xFF00FF}, {}}, 254, 0, 255, 300, true},
        {{{0xFF00FF}, {{300, 300}}}, 255, 0, 255, 300, false},
        {{{0x808080}, {}}, 128, 128, 128, -1, false},
        {{{0x808080}, {}}, 129, 128, 128, 0, true},
        {{{0x010203, 0x808080}, {}}, 1, 2, 3, 210, false},
        {{{}, {}}, 0, 0, 0, -1, true},                 // no selection: every pixel
    };
    RgbShiftTable table;
    table.setUp(makeHsvShift(180, 0, 0), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "colour " << int(row.red) << "," << int(row.green) << "," << int(row.blue)
                                        << ", row of hue " << row.hue);
        HsvPixel record;
        rgbToHsv(row.red, row.green, row.blue, &record);
        if (row.hue >= 0) {
            EXPECT_EQ(wholeHue(record.hue), row.hue);
            EXPECT_GT(record.saturation, 0.0);
        } else {
            EXPECT_EQ(record.saturation, 0.0);
        }
        PreparedSelection prepared;
        prepared.setUp(row.selection);
        const uint8_t bgr[3] = {row.blue, row.green, row.red};
        EXPECT_EQ(pixelSelected(prepared, bgr, &record), row.picked);
        // Through the pass: a picked colour turned half round (greys stay),
        // a left one as it was.
        uint8_t pixel[3] = {row.blue, row.green, row.red}, turned[3] = {row.blue, row.green, row.red};
        shiftRgbRow(turned, 1, table);
        shiftSelectedRgbRow(pixel, 1, table, prepared);
        EXPECT_EQ(memcmp(pixel, row.picked ? turned : bgr, 3), 0);
        prepared.release();
    }
    table.release();
}

TEST(PixelSelection, OnlyAnEmptySelectionSelectsEveryPixel) {
    EXPECT_TRUE(selectsEveryPixel(PixelSelection()));
    EXPECT_FALSE(selectsEveryPixel({{0xFF00FF}, {}}));
    EXPECT_FALSE(selectsEveryPixel({{}, {{0, 359}}}));
}

// Set up, the key colours are a sorted copy of the selection's own; set
// up again, the earlier copy is gone; released, every pixel is picked.
TEST(PixelSelection, PreparedKeysAreASortedCopyAndReleaseSelectsEveryPixel) {
    const PixelSelection many = manyKeys(), one = {{0x00FF00}, {{0, 10}}};
    PreparedSelection prepared;
    prepared.setUp(many);
    ASSERT_EQ(prepared.keptCount, many.keptColours.size());
    EXPECT_NE(prepared.keptColours, many.keptColours.data());
    EXPECT_TRUE(prepared.sorted);
    EXPECT_TRUE(std::is_sorted(prepared.keptColours, prepared.keptColours + prepared.keptCount));
    EXPECT_TRUE(isKeptColour(prepared, 999 * 2654435761u % (1u << 24)));
    EXPECT_FALSE(std::is_sorted(many.keptColours.begin(), many.keptColours.begin() + 1000));
    EXPECT_FALSE(isKeptColour(prepared, 1));
    EXPECT_FALSE(prepared.byHue);
    prepared.setUp(one);
    EXPECT_EQ(prepared.keptCount, 1u);
    EXPECT_TRUE(prepared.byHue);
    const uint8_t green[3] = {0, 255, 0}, red[3] = {0, 0, 255};
    HsvPixel greenRecord, redRecord;
    rgbToHsv(0, 255, 0, &greenRecord);
    rgbToHsv(255, 0, 0, &redRecord);
    EXPECT_FALSE(pixelSelected(prepared, green, &greenRecord));
    EXPECT_TRUE(pixelSelected(prepared, red, &redRecord));
    prepared.release();
    EXPECT_EQ(prepared.keptCount, 0u);
    EXPECT_FALSE(prepared.byHue);
    EXPECT_TRUE(pixelSelected(prepared, green, nullptr));
    prepared.release();
}

// Runs of every length up to a few chunks, and around the chunks' ends,
// starting at any byte: the picked pixels shifted, the others and the
// bytes around the run as they were; pixels picked and left mixed in every
// proportion (all, none, every other, every seventh).
TEST(SelectiveShift, RunsOfEveryLengthAndOffset) {
    std::vector<uint32_t> lengths;
    for (uint32_t count = 0; count <= 20; ++count) lengths.push_back(count);
    for (uint32_t chunks = 1; chunks <= 3; ++chunks)
        for (uint32_t count : {chunks * SELECTIVE_CHUNK - 1, chunks * SELECTIVE_CHUNK, chunks * SELECTIVE_CHUNK + 1})
            lengths.push_back(count);
    const uint32_t MOST = 3 * SELECTIVE_CHUNK + 1;
    const size_t GUARD = 16;
    // Reds (hue 0, in 350-10) and greens (120, not), in patterns.
    const struct Pattern {
        const char* name;
        uint32_t every;  // pixel k is red when k % every == 0
    } patterns[] = {{"all red", 1}, {"every other red", 2}, {"every seventh red", 7}, {"none red", 0}};
    const PixelSelection reds = {{}, {{350, 10}}};
    PreparedSelection prepared;
    prepared.setUp(reds);
    RgbShiftTable table;
    table.setUp(makeHsvShift(40, -10, 5), 1);
    for (InstructionSet set : runnableInstructionSets()) {
        useRowPassInstructionSet(set);
        for (const Pattern& pattern : patterns) {
            std::vector<uint8_t> pixels(size_t(MOST) * 3);
            for (uint32_t k = 0; k < MOST; ++k) {
                const bool red = pattern.every != 0 && k % pattern.every == 0;
                const uint8_t level = uint8_t(100 + k % 150);
                pixels[3 * k + 0] = uint8_t(k % 50);
                pixels[3 * k + 1] = red ? uint8_t(k % 50) : level;
                pixels[3 * k + 2] = red ? level : uint8_t(k % 50);
            }
            for (uint32_t count : lengths) {
                for (size_t offset = 0; offset < 3; ++offset) {
                    SCOPED_TRACE(testing::Message() << instructionSetName(set) << ", " << pattern.name << ", "
                                                    << count << " pixels at offset " << offset);
                    std::vector<uint8_t> row(GUARD + offset + pixels.size() + GUARD, 0xA5);
                    std::copy(pixels.begin(), pixels.begin() + 3 * count, row.begin() + long(GUARD + offset));
                    std::vector<uint8_t> expected = row;
                    for (uint32_t k = 0; k < count; ++k) {
                        uint8_t* p = &expected[GUARD + offset + 3 * k];
                        if (pattern.every != 0 && k % pattern.every == 0) shiftRgbRow(p, 1, table);
                    }
                    shiftSelectedRgbRow(&row[GUARD + offset], count, table, prepared);
                    EXPECT_EQ(row, expected);
                }
            }
        }
    }
    table.release();
    prepared.release();
}

}  // namespace

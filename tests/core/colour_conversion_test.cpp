/*
 * Checks the conversion between 8-bit RGB and HSV held as doubles down to the last bit, because
 * the way back truncates and a last-bit difference can become a different channel value. The tests
 * start with the reciprocal constants, go on to the way forward and the way back, and end with
 * both joined by roundTrip. Hue is in degrees, saturation and value run from 0 to 1. Results are
 * compared for equality, except one fractional hue that gets a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"
#include "support/colour_values.h"

namespace {

uint64_t bitsOf(double d) {
    uint64_t bits;
    // Copying the bytes gives the stored pattern without breaking the aliasing rules, and a
    // mismatch then shows in hexadecimal digits rather than in a rounded decimal.
    memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Forward, hue rounded to a whole degree, and back.
Rgb roundTrip(Rgb in) {
    HsvPixel hsv;
    rgbToHsv(in.red, in.green, in.blue, &hsv);
    return toRgb(std::floor(hsv.hue + 0.5), hsv.saturation, hsv.value);
}

}  // namespace

TEST(ColourConstants, HoldTheirExactBitPatterns) {
    EXPECT_EQ(bitsOf(colour::k255), 0x3F70101010101010u);
    EXPECT_EQ(bitsOf(colour::k60), 0x3F91111111111111u);
    EXPECT_EQ(bitsOf(colour::k360), 0x3F66C16C16C16C17u);
    EXPECT_EQ(bitsOf(colour::kShiftStep), 0x3F847AE147AE147Bu);
}

// IEEE division is correctly rounded, so each quotient is the double nearest to its fraction and
// equality leaves no room for a neighbouring value.
TEST(ColourConstants, AreTheNearestDoublesToTheirFractions) {
    EXPECT_EQ(colour::k255, 1.0 / 255.0);
    EXPECT_EQ(colour::k60, 1.0 / 60.0);
    EXPECT_EQ(colour::k360, 1.0 / 360.0);
    EXPECT_EQ(colour::kShiftStep, 0.01);
}

TEST(RgbToHsv, PrimariesGreysAndBlack) {
    struct Case {
        unsigned red, green, blue;
        double hue, saturation, value;
    } cases[] = {
        {255, 0, 0, 0, 1, 1},
        {0, 255, 0, 120, 1, 1},
        {0, 0, 255, 240, 1, 1},
        {128, 128, 128, 0, 0, 128 * colour::k255},
        {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 0, 0, 1},
        {255, 255, 0, 60, 1, 1},
        {0, 255, 255, 180, 1, 1},
        {255, 0, 255, 300, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << ", " << c.green << ", " << c.blue);
        // No valid result is negative, so a field that rgbToHsv left unwritten would fail the
        // comparison.
        HsvPixel out = {-1, -1, -1};
        rgbToHsv(c.red, c.green, c.blue, &out);
        EXPECT_EQ(out.hue, c.hue);
        EXPECT_EQ(out.saturation, c.saturation);
        EXPECT_EQ(out.value, c.value);
    }
}

TEST(RgbToHsv, ValueIsTheChannelTimesTheStoredReciprocal) {
    // 33 × k255 and 33 / 255 are different doubles; the value is the
    // product.
    HsvPixel out;
    rgbToHsv(33, 33, 33, &out);
    EXPECT_EQ(bitsOf(out.value), bitsOf(33 * colour::k255));
    EXPECT_NE(bitsOf(out.value), bitsOf(33 / 255.0));
}

// Red's formula gives -1/255 × 60 = -0.235, and the added 360 makes it 359.765. Rounding then
// yields 360 and not 0, so the way back has to accept a full turn.
TEST(RgbToHsv, RedJustBelowAFullTurnKeepsItsFractionalHue) {
    HsvPixel out;
    rgbToHsv(255, 0, 1, &out);
    EXPECT_NEAR(out.hue, 359.7647058823529, 1e-12);
    EXPECT_LT(out.hue, 360.0);
    EXPECT_EQ(std::floor(out.hue + 0.5), 360.0);
}

TEST(RgbToHsv, TiesForTheMaximumGoToRedThenGreen) {
    // Red and blue both maximal: red's formula, hue (b' - g') × 60 = -60 + 360.
    // Green and blue both maximal: green's formula, hue (r' + 2 - b') × 60.
    HsvPixel out;
    rgbToHsv(200, 0, 200, &out);
    EXPECT_EQ(out.hue, 300.0);
    rgbToHsv(0, 200, 200, &out);
    EXPECT_EQ(out.hue, 180.0);
    rgbToHsv(200, 200, 0, &out);
    EXPECT_EQ(out.hue, 60.0);
}

// Hue 119 at full saturation and value lies 354/360 into its sector, so red is 255 - 354 × 255 /
// 360 = 4.25, cut to 4.
TEST(HsvToRgb, ExamplesWhereTruncationMatters) {
    struct Case {
        double hue, saturation, value;
        Rgb expected;
    } cases[] = {
        // t = truncate((255 - 300 × 68 × k360) × 9 × k255) = 6; exact
        // rational arithmetic would give 7.
        {10, 68 / 255.0, 9 / 255.0, {9, 6, 6}},
        {0, 1, 1, {255, 0, 0}},
        {120, 1, 1, {0, 255, 0}},
        {240, 1, 1, {0, 0, 255}},
        {119, 1, 1, {4, 255, 0}},
        {0, 1, 100 / 255.0, {100, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << ", " << c.saturation << ", " << c.value);
        EXPECT_EQ(toRgb(c.hue, c.saturation, c.value), c.expected);
    }
}

TEST(HsvToRgb, NoSaturationGivesTheRoundedValueAsGreyForAnyHue) {
    const double values[] = {0.0, 0.5, 100 / 255.0, 0.998, 1.0};
    const double hues[] = {0, 59.6, 123, 359};
    for (double value : values) {
        // Rounds half up: 0.5 × 255 + 0.5 is 128, and 0.998 gives 254.
        const int grey = static_cast<int>(std::floor(value * 255 + 0.5));
        for (double hue : hues) {
            SCOPED_TRACE(testing::Message() << "hue " << hue << " value " << value);
            EXPECT_EQ(toRgb(hue, 0.0, value), (Rgb{grey, grey, grey}));
        }
    }
}

TEST(HsvToRgb, SectorIsTheWholeHueDividedBySixty) {
    // At full saturation and value the sector decides which channel is 255
    // and which is 0, so every whole hue shows its sector.
    struct Layout {
        int full, empty;  // channel index: 0 red, 1 green, 2 blue
    } layouts[] = {{0, 2}, {1, 2}, {1, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (int h = 0; h < 360; ++h) {
        SCOPED_TRACE(testing::Message() << "hue " << h);
        Rgb c = toRgb(h, 1.0, 1.0);
        const int channels[3] = {c.red, c.green, c.blue};
        // Whole division maps 0 to 359 onto the six layouts, 119 to the second. The remaining
        // channel ramps with the hue and is not checked here.
        const Layout& expected = layouts[h / 60];
        EXPECT_EQ(channels[expected.full], 255);
        EXPECT_EQ(channels[expected.empty], 0);
    }
}

// A hue times k60 that fell just below a whole number would pick the sector before: hue 60 would
// then come out as red, since t is 0 where f is 0.
TEST(HsvToRgb, SectorsStartExactlyAtMultiplesOfSixty) {
    // f is 0 at each start, so q is the full value: the colour is the
    // secondary or primary itself.
    struct Case {
        double hue;
        Rgb expected;
    } cases[] = {
        {60, {255, 255, 0}}, {120, {0, 255, 0}}, {180, {0, 255, 255}},
        {240, {0, 0, 255}},  {300, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue);
        EXPECT_EQ(toRgb(c.hue, 1.0, 1.0), c.expected);
    }
}

TEST(HsvToRgb, WholeHuesOutsideOneTurnWrapByWholeTurns) {
    // The saturation must not be 0, or every hue would give the same grey and the comparison would
    // prove nothing.
    const double saturation = 0.6;
    const double value = 0.8;
    struct Case {
        double hue, same;
    } cases[] = {{360, 0}, {359.6, 0}, {-1, 359}, {725, 5}, {-360, 0}, {NAN, 0}, {INFINITY, 0}};
    // The hue is rounded before it wraps, so 359.6 becomes 360 and then 0. Hues that are not
    // finite count as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue);
        EXPECT_EQ(toRgb(c.hue, saturation, value), toRgb(c.same, saturation, value));
    }
}

TEST(ColourRoundTrip, SomeColoursComeBackAndSomeDoNot) {
    struct Case {
        Rgb in, out;
    } cases[] = {
        {{200, 100, 50}, {200, 100, 50}},
        {{255, 128, 0}, {255, 127, 0}},  // hue 30.117… rounds to 30
        {{255, 0, 0}, {255, 0, 0}},
        {{77, 77, 77}, {77, 77, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in);
        // For 255, 128, 0 the hue of 30 gives green 255 - 180 × 255 / 360 = 127.5, which truncates
        // to 127.
        EXPECT_EQ(roundTrip(c.in), c.out);
    }
}

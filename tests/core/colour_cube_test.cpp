// Every one of the 16,777,216 colours taken forward, through the adjustment
// pass with all shifts 0, and back, with the engine and with three variants
// whose arithmetic differs in one place each. The counts show that the
// engine's numerics are the exact ones, and how far each simplification
// would move the files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/colour_constants.h"
#include "colour/colour_conversion.h"
#include "colour/hsv_buffer.h"
#include "common/result_codes.h"
#include "support/colour_cube.h"
#include "support/colour_values.h"

using colour::k255;
using colour::k360;
using colour::k60;

namespace {

// hsvToRgb with p, q and t written differently; everything else as in the
// engine.
enum PqtVariant { PQT_ROUNDED, PQT_EXACT_RATIONAL };

// Brings the hue to a whole degree and saturation and value to whole numbers from 0 to 255, all
// rounded half up, before the variants part ways at p, q and t.
Rgb hsvToRgbVariant(const HsvPixel& in, PqtVariant variant) {
    const double h = std::floor(in.hue + 0.5);
    const double s = std::floor(in.saturation * 255.0 + 0.5);
    const double v = std::floor(in.value * 255.0 + 0.5);
    const int vi = static_cast<int>(v);
    if (s == 0.0) return {vi, vi, vi};
    // The position inside the 60-degree sector in steps of 1/360: hue 119 gives 714 % 360 = 354.
    // It stays below 360, so the unsigned 360u - f further down cannot wrap round.
    const uint32_t f = static_cast<uint32_t>(std::floor(h * 6.0)) % 360u;
    int p, q, t;
    // Rounds to nearest where the engine truncates. At hue 10 with s 68 and v 9, p is 187 × 9 /
    // 255 = 6.6 and becomes 7 instead of 6.
    if (variant == PQT_ROUNDED) {
        p = static_cast<int>(std::floor((255.0 - s) * v * k255 + 0.5));
        q = static_cast<int>(std::floor((255.0 - f * s * k360) * v * k255 + 0.5));
        t = static_cast<int>(std::floor((255.0 - (360u - f) * s * k360) * v * k255 + 0.5));
    } else {
        // (255 - f·s/360) · v / 255 = (91800 - f·s) · v / 91800, in integers.
        const int64_t si = static_cast<int64_t>(s);
        // Truncates as the engine does, but without any error from stored reciprocals; 91800 is
        // 255 × 360. At hue 10 with s 68 and v 9, t is (91800 - 300 × 68) × 9 / 91800 = 7 exactly,
        // where the engine's doubles end just below 7 and give 6.
        p = static_cast<int>((255 - si) * vi / 255);
        q = static_cast<int>((91800 - int64_t(f) * si) * vi / 91800);
        t = static_cast<int>((91800 - int64_t(360 - f) * si) * vi / 91800);
    }
    // Hues from 300 to 359 make sector 5 and take the default.
    switch (static_cast<int>(std::floor(h * k60))) {
        case 0: return {vi, t, p};
        case 1: return {q, vi, p};
        case 2: return {p, vi, t};
        case 3: return {p, q, vi};
        case 4: return {t, p, vi};
        default: return {vi, p, q};
    }
}

// rgbToHsv dividing by 255 instead of multiplying by k255.
HsvPixel rgbToHsvDividing(unsigned red, unsigned green, unsigned blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double max = (r > g) ? (r > b ? r : b) : (g > b ? g : b);
    const double min = (r < g) ? (r < b ? r : b) : (g < b ? g : b);
    const double diff = max - min;
    double rd = 0, gd = 0, bd = 0;
    // For a grey the three stay 0, which avoids dividing 0 by 0 and leaves the hue at 0.
    if (diff != 0) {
        rd = (max - r) / diff;
        gd = (max - g) / diff;
        bd = (max - b) / diff;
    }
    double hue;
    // The exact comparison works because max is a copy of one of the three. The order settles
    // ties: red first, then green.
    if (r == max)
        hue = (bd - gd) * 60;
    else if (g == max)
        hue = ((rd + 2) - bd) * 60;
    else
        hue = ((gd + 4) - rd) * 60;
    // Only red's formula can go below 0, when blue exceeds green: 255, 0, 1 gives -0.235 and so
    // 359.765.
    if (hue < 0) hue = hue + 360;
    return {hue, max != 0 ? diff / max : 0, max};
}

bool sameAt(const std::vector<uint8_t>& pixels, size_t offset, Rgb c) { return pixelAt(&pixels[offset]) == c; }

// Totals over all slices. The hue starts at -1 so that the first record replaces it.
struct CubeCounts {
    uint64_t changed = 0;          // engine result differs from the input colour
    uint64_t greysChanged = 0;
    int largestChannelStep = 0;
    double largestHue = -1;
    Rgb largestHueColour = {-1, -1, -1};
    uint64_t roundedDiffers = 0;   // against the engine's result
    uint64_t rationalDiffers = 0;
    uint64_t dividingDiffers = 0;
};

void countEngine(const std::vector<uint8_t>& input, const std::vector<uint8_t>& output,
                 const HsvBuffer& forward, CubeCounts& counts) {
    for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
        // Record k belongs to the pixel at this byte offset, so records and pixels must be paired
        // through walkOffset and not through k × 3.
        const size_t o = cube::walkOffset(k);
        const Rgb in = pixelAt(&input[o]);
        // Has to come before the skip of unchanged colours, or their hues would be missed.
        if (forward.records[k].hue > counts.largestHue) {
            counts.largestHue = forward.records[k].hue;
            counts.largestHueColour = in;
        }
        if (sameAt(output, o, in)) continue;
        ++counts.changed;
        if (in.red == in.green && in.green == in.blue) ++counts.greysChanged;
        for (int c = 0; c < 3; ++c) {
            const int step = std::abs(int(output[o + c]) - int(input[o + c]));
            if (step > counts.largestChannelStep) counts.largestChannelStep = step;
        }
    }
}

// Adds one slice of the cube to the counts. The ASSERT macros return from this function alone, so
// the caller must look for a fatal failure itself.
void runSlice(uint32_t slice, CubeCounts& counts) {
    std::vector<uint8_t> input(size_t(cube::SLICE_COLOURS) * 3);
    cube::fillSlice(slice, input.data());

    // The engine: build, adjust(0, 0, 0), writeTo.
    HsvBuffer forward;
    // This buffer is never adjusted, so countEngine reads the hues just as the forward conversion
    // made them.
    ASSERT_EQ(forward.build(input.data(), cube::SLICE_WIDTH, cube::SLICE_HEIGHT), RC_DONE);
    HsvBuffer hsv;
    ASSERT_EQ(hsv.build(input.data(), cube::SLICE_WIDTH, cube::SLICE_HEIGHT), RC_DONE);
    hsv.adjust(0, 0, 0);
    std::vector<uint8_t> output = input;
    ASSERT_EQ(hsv.writeTo(output.data()), RC_DONE);
    countEngine(input, output, forward, counts);

    // Other ways back from the same adjusted records.
    for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
        const size_t o = cube::walkOffset(k);
        if (!sameAt(output, o, hsvToRgbVariant(hsv.records[k], PQT_ROUNDED))) ++counts.roundedDiffers;
        if (!sameAt(output, o, hsvToRgbVariant(hsv.records[k], PQT_EXACT_RATIONAL)))
            ++counts.rationalDiffers;
    }

    // Another way forward, then the engine's pass and way back.
    for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
        const size_t o = cube::walkOffset(k);
        // Overwrites the engine's records in place, so the loop that reads them for the other ways
        // back must have finished. The channels lie blue, green, red in memory.
        hsv.records[k] = rgbToHsvDividing(input[o + 2], input[o + 1], input[o]);
    }
    // The same pass as before, so that the division is the only difference from the engine's
    // output.
    hsv.adjust(0, 0, 0);
    std::vector<uint8_t> dividing = input;
    ASSERT_EQ(hsv.writeTo(dividing.data()), RC_DONE);
    for (uint32_t k = 0; k < cube::SLICE_COLOURS; ++k) {
        const size_t o = cube::walkOffset(k);
        if (!sameAt(output, o, pixelAt(&dividing[o]))) ++counts.dividingDiffers;
    }
    forward.release();
    hsv.release();
}

}  // namespace

TEST(ColourCube, RoundTripWithZeroShiftsAndItsVariants) {
    CubeCounts counts;
    for (uint32_t slice = 0; slice < cube::SLICES; ++slice) {
        runSlice(slice, counts);
        if (HasFatalFailure()) return;
    }
    // About 76% of all colours change on the round trip even with zero shifts, but no channel
    // moves by more than 3 and all 256 greys come back. An exact count makes a tiny change in the
    // arithmetic visible.
    EXPECT_EQ(counts.changed, 12781051u);
    EXPECT_EQ(counts.greysChanged, 0u);
    EXPECT_LE(counts.largestChannelStep, 3);
    EXPECT_NEAR(counts.largestHue, 359.7647058823529, 1e-12);
    EXPECT_EQ(counts.largestHueColour.red, 255);
    EXPECT_EQ(counts.largestHueColour.green, 0);
    EXPECT_EQ(counts.largestHueColour.blue, 1);

    // Measured against the engine's output, not the input: rounding moves about 73% of the
    // colours, the other two variants well under 1%.
    EXPECT_EQ(counts.roundedDiffers, 12306635u);
    EXPECT_EQ(counts.rationalDiffers, 8471u);
    EXPECT_EQ(counts.dividingDiffers, 21623u);
}

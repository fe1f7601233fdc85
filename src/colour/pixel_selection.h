// Which pixels an adjustment changes: every pixel, unless key colours or
// hue ranges say otherwise. A pixel whose red, green and blue equal a key
// colour is left as it is; with hue ranges given, only a pixel with some
// saturation whose whole hue (the engine's hue rounded, 360 as 0) lies in
// one of them is adjusted. Hard edges: a pixel is adjusted whole or not at
// all, so the result stays exact.
//
//   PreparedSelection prepared;
//   prepared.setUp(selection);  // selection outlives prepared's use
//   if (pixelSelected(prepared, bgr, &record)) ...  // record: rgbToHsv's, when prepared.byHue
//   prepared.release();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/hsv_pixel.h"

// Whole degrees 0..359, both ends included; from > to wraps through 0
// (330-30 holds 330..359 and 0..30).
struct HueRange {
    int from;
    int to;
};

struct PixelSelection {
    std::vector<uint32_t> keptColours;  // 0xRRGGBB each
    std::vector<HueRange> hueRanges;    // empty: every hue
};

// True when selection picks every pixel: no key colour and no hue range.
bool selectsEveryPixel(const PixelSelection& selection);

// The hue of a record as a whole degree 0..359: floor(hue + 0.5), where
// rgbToHsv's hue just under 360 rounds to 360, which counts as 0. hue is
// rgbToHsv's, in [0, 360), so hue + 0.5 is positive and its truncation is
// its floor (without a call to floor for every pixel).
inline int wholeHue(double hue) {
    const int whole = static_cast<int>(hue + 0.5);
    return whole >= 360 ? whole - 360 : whole;
}

// A selection in the form the row pass tests pixels with: its key colours
// sorted, for a binary search however many there are, and a flag for
// every whole hue.
class PreparedSelection {
public:
    // Up to this many key colours are compared one by one.
    static const size_t FEW_KEPT = 8;

    PreparedSelection();
    PreparedSelection(const PreparedSelection&) = delete;
    PreparedSelection& operator=(const PreparedSelection&) = delete;

    // Frees any previous copy and prepares selection. The key colours are
    // copied and sorted into a block of its own; when that block cannot be
    // had, keptColours points into selection's own list instead, which is
    // then compared one by one (the same pixels, more slowly) and must
    // outlive the use. A range's ends outside 0..359 mark only the whole
    // hues of 0..359 it holds.
    void setUp(const PixelSelection& selection);
    // Frees the copy and leaves a selection of every pixel. Safe without
    // one and more than once.
    void release();

    const uint32_t* keptColours;  // sorted when sorted; the block is owned when owned
    size_t keptCount;
    bool sorted;
    bool byHue;       // hue ranges given: a pixel needs a hue in them
    bool hueIn[360];  // when byHue: whole hue h lies in a range

private:
    uint32_t* owned;
};

// Whether colour 0xRRGGBB is one of prepared's key colours.
bool isKeptColour(const PreparedSelection& prepared, uint32_t colour);

// Whether the pixel of three bytes (blue, green, red) at bgr is adjusted:
// not a key colour, and, when prepared.byHue, some saturation and a whole
// hue in a range, from record, rgbToHsv's record of the pixel (not read
// otherwise, and may then be null). Inline: the row pass asks it of every
// pixel.
inline bool pixelSelected(const PreparedSelection& prepared, const uint8_t* bgr, const HsvPixel* record) {
    if (prepared.keptCount > 0) {
        const uint32_t colour = static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
        if (prepared.keptCount <= PreparedSelection::FEW_KEPT || !prepared.sorted) {
            for (size_t i = 0; i < prepared.keptCount; ++i)
                if (prepared.keptColours[i] == colour) return false;
        } else if (isKeptColour(prepared, colour)) {
            return false;
        }
    }
    if (!prepared.byHue) return true;
    // A grey has no hue: rgbToHsv gives it hue 0, which must not count.
    return record->saturation > 0.0 && prepared.hueIn[wholeHue(record->hue)];
}

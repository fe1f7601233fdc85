// Which pixels an adjustment changes: every pixel, unless key colours or
// hue ranges say otherwise. A pixel whose red, green and blue equal a key
// colour is left as it is; with hue ranges given, only a pixel with some
// saturation whose whole hue (the engine's hue rounded, 360 as 0) lies in
// one of them is adjusted. Hard edges: a pixel is adjusted whole or not at
// all, so the result stays exact.
#pragma once

#include <cstdint>
#include <vector>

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

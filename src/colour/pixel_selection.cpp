// The tests of one pixel against a selection. The hue is rounded as
// shiftRecord rounds it, floor(hue + 0.5), so that a pixel's range is
// that of the whole degree its adjustment starts from.
#include "colour/pixel_selection.h"

#include <cmath>

bool selectsEveryPixel(const PixelSelection& selection) {
    return selection.keptColours.empty() && selection.hueRanges.empty();
}

int wholeHue(double hue) {
    const int whole = static_cast<int>(std::floor(hue + 0.5));
    return whole >= 360 ? whole - 360 : whole;
}

namespace {

// Whether whole hue h lies in range, both ends included; from > to wraps
// through 0.
bool hueInRange(const HueRange& range, int h) {
    if (range.from <= range.to) return h >= range.from && h <= range.to;
    return h >= range.from || h <= range.to;
}

bool isKeptColour(const PreparedSelection& prepared, const uint8_t* bgr) {
    const uint32_t colour = static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
    for (size_t i = 0; i < prepared.keptCount; ++i)
        if (prepared.keptColours[i] == colour) return true;
    return false;
}

}  // namespace

void prepareSelection(const PixelSelection& selection, PreparedSelection* prepared) {
    prepared->keptColours = selection.keptColours.data();
    prepared->keptCount = selection.keptColours.size();
    prepared->byHue = !selection.hueRanges.empty();
    for (int h = 0; h < 360; ++h) {
        prepared->hueIn[h] = false;
        for (const HueRange& range : selection.hueRanges) prepared->hueIn[h] = prepared->hueIn[h] || hueInRange(range, h);
    }
}

bool pixelSelected(const PreparedSelection& prepared, const uint8_t* bgr, const HsvPixel* record) {
    if (prepared.keptCount > 0 && isKeptColour(prepared, bgr)) return false;
    if (!prepared.byHue) return true;
    // A grey has no hue: rgbToHsv gives it hue 0, which must not count.
    return record->saturation > 0.0 && prepared.hueIn[wholeHue(record->hue)];
}

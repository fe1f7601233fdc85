// A selection prepared for the tests of pixels (pixelSelected, inline in
// the header). The hue is rounded as shiftRecord rounds it, floor(hue +
// 0.5), so that a pixel's range is that of the whole degree its
// adjustment starts from.
#include "colour/pixel_selection.h"

bool selectsEveryPixel(const PixelSelection& selection) {
    return selection.keptColours.empty() && selection.hueRanges.empty();
}

namespace {

// Whether whole hue h lies in range, both ends included; from > to wraps
// through 0.
bool hueInRange(const HueRange& range, int h) {
    if (range.from <= range.to) return h >= range.from && h <= range.to;
    return h >= range.from || h <= range.to;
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

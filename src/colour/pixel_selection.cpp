// A selection prepared for the tests of pixels (pixelSelected, inline in
// the header). The hue is rounded as shiftRecord rounds it, floor(hue +
// 0.5), so that a pixel's range is that of the whole degree its
// adjustment starts from.
#include "colour/pixel_selection.h"

#include <algorithm>

#include "common/os.h"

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

// The most key colours whose block's size fits allocZeroed's 32 bits.
const size_t MOST_COPIED = 0xFFFFFFFFu / sizeof(uint32_t);

}  // namespace

PreparedSelection::PreparedSelection()
    : keptColours(nullptr), keptCount(0), sorted(true), byHue(false), hueIn{}, owned(nullptr) {}

void PreparedSelection::setUp(const PixelSelection& selection) {
    release();
    const std::vector<uint32_t>& kept = selection.keptColours;
    keptColours = kept.data();
    keptCount = kept.size();
    sorted = false;
    if (!kept.empty() && kept.size() <= MOST_COPIED)
        owned = reinterpret_cast<uint32_t*>(allocZeroed(static_cast<uint32_t>(kept.size() * sizeof(uint32_t))));
    if (owned) {
        std::copy(kept.begin(), kept.end(), owned);
        std::sort(owned, owned + kept.size());
        keptColours = owned;
        sorted = true;
    }
    byHue = !selection.hueRanges.empty();
    for (int h = 0; h < 360; ++h) {
        hueIn[h] = false;
        for (const HueRange& range : selection.hueRanges) hueIn[h] = hueIn[h] || hueInRange(range, h);
    }
}

void PreparedSelection::release() {
    freeBlock(owned);
    owned = nullptr;
    keptColours = nullptr;
    keptCount = 0;
    sorted = true;
    byHue = false;
}

bool isKeptColour(const PreparedSelection& prepared, uint32_t colour) {
    const uint32_t* end = prepared.keptColours + prepared.keptCount;
    if (prepared.sorted) return std::binary_search(prepared.keptColours, end, colour);
    return std::find(prepared.keptColours, end, colour) != end;
}

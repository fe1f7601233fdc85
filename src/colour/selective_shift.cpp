#include "colour/selective_shift.h"

#include <cstring>

#include "colour/rgb_shift.h"
#include "colour/row_pass.h"

namespace {

// The pixels of one chunk of count (at most SELECTIVE_CHUNK) at bgr that
// prepared picks: chosen[k] for each, where[0..picked) their places in
// order; the count picked. records is rgbToHsv's for the chunk when
// prepared.byHue.
uint32_t pickPixels(const uint8_t* bgr, uint32_t count, const PreparedSelection& prepared, const HsvPixel* records,
                    bool* chosen, uint16_t* where) {
    uint32_t picked = 0;
    // Every place is written and only a picked one kept: no branch on it.
    for (uint32_t k = 0; k < count; ++k) {
        chosen[k] = pixelSelected(prepared, bgr + 3 * k, prepared.byHue ? records + k : nullptr);
        where[picked] = static_cast<uint16_t>(k);
        picked += chosen[k];
    }
    return picked;
}

// Few picked: they are gathered, shifted together and put back.
void shiftGathered(uint8_t* bgr, const uint16_t* where, uint32_t picked, const RgbShiftTable& table) {
    uint8_t gathered[SELECTIVE_CHUNK * 3];
    for (uint32_t i = 0; i < picked; ++i) memcpy(gathered + 3 * i, bgr + 3 * where[i], 3);
    shiftRgbRow(gathered, picked, table);
    for (uint32_t i = 0; i < picked; ++i) memcpy(bgr + 3 * where[i], gathered + 3 * i, 3);
}

// Most picked: the chunk is shifted whole in place and the others put
// back as they were, which saves moving the many.
void shiftInPlace(uint8_t* bgr, uint32_t count, const bool* chosen, const RgbShiftTable& table) {
    uint8_t before[SELECTIVE_CHUNK * 3];
    memcpy(before, bgr, 3 * static_cast<size_t>(count));
    shiftRgbRow(bgr, count, table);
    for (uint32_t k = 0; k < count; ++k)
        if (!chosen[k]) memcpy(bgr + 3 * k, before + 3 * k, 3);
}

void shiftChunk(uint8_t* bgr, uint32_t count, const RgbShiftTable& table, const PreparedSelection& prepared) {
    HsvPixel records[SELECTIVE_CHUNK];
    bool chosen[SELECTIVE_CHUNK];
    uint16_t where[SELECTIVE_CHUNK];
    if (prepared.byHue) rgbRowToHsv(bgr, count, records);
    const uint32_t picked = pickPixels(bgr, count, prepared, records, chosen, where);
    if (picked == 0) return;
    if (picked == count)
        shiftRgbRow(bgr, count, table);
    else if (picked >= count / 2)
        shiftInPlace(bgr, count, chosen, table);
    else
        shiftGathered(bgr, where, picked, table);
}

}  // namespace

void shiftSelectedRgbRow(uint8_t* bgr, uint32_t count, const RgbShiftTable& table,
                         const PreparedSelection& prepared) {
    // Each step takes what is left up to a chunk, so done never passes count.
    for (uint32_t done = 0; done < count;) {
        const uint32_t left = count - done;
        const uint32_t chunk = left < SELECTIVE_CHUNK ? left : SELECTIVE_CHUNK;
        shiftChunk(bgr + 3 * static_cast<size_t>(done), chunk, table, prepared);
        done += chunk;
    }
}

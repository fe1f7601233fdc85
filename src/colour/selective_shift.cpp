#include "colour/selective_shift.h"

#include <cstring>

#include "colour/rgb_shift.h"
#include "colour/row_pass.h"

namespace {

// The picked pixels of one chunk of count (at most SELECTIVE_CHUNK) at
// bgr: where[0..m) their places, in order. records is rgbToHsv's for the
// chunk when prepared.byHue.
uint32_t pickPixels(const uint8_t* bgr, uint32_t count, const PreparedSelection& prepared, const HsvPixel* records,
                    uint16_t* where) {
    uint32_t picked = 0;
    for (uint32_t k = 0; k < count; ++k)
        if (pixelSelected(prepared, bgr + 3 * k, prepared.byHue ? records + k : nullptr))
            where[picked++] = static_cast<uint16_t>(k);
    return picked;
}

void shiftChunk(uint8_t* bgr, uint32_t count, const RgbShiftTable& table, const PreparedSelection& prepared) {
    HsvPixel records[SELECTIVE_CHUNK];
    uint16_t where[SELECTIVE_CHUNK];
    uint8_t gathered[SELECTIVE_CHUNK * 3];
    if (prepared.byHue) rgbRowToHsv(bgr, count, records);
    const uint32_t picked = pickPixels(bgr, count, prepared, records, where);
    if (picked == 0) return;
    if (picked == count) {
        shiftRgbRow(bgr, count, table);
        return;
    }
    for (uint32_t i = 0; i < picked; ++i) memcpy(gathered + 3 * i, bgr + 3 * where[i], 3);
    shiftRgbRow(gathered, picked, table);
    for (uint32_t i = 0; i < picked; ++i) memcpy(bgr + 3 * where[i], gathered + 3 * i, 3);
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

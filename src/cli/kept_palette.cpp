/*
 * Sizes and fills an indexed output's colour table: the declared count decides whether the pixels
 * must be searched, and the largest index found can then raise it.
 */
#include "cli/kept_palette.h"

#include <cstring>

#include "image/bmp_layout.h"

uint32_t declaredEntries(const BmpLayout& layout, const uint8_t* head) {
    const bool core = layout.headerBytes == 12;
    const uint32_t used = core ? 0 : bmp::readLe32(head + bmp::OFFSET_CLR_USED);
    const uint32_t declared = used == 0 || used > INDEXED_MOST_ENTRIES ? INDEXED_MOST_ENTRIES : used;
    return declared < layout.paletteEntries ? declared : layout.paletteEntries;
}

bool needsLargestIndex(const BmpLayout& layout, const uint8_t* head) {
    return declaredEntries(layout, head) < layout.paletteEntries;
}

void keepPalette(const BmpLayout& layout, const uint8_t* head, int largestIndex, KeptPalette* palette) {
    uint32_t entries = declaredEntries(layout, head);
    // With 16 declared entries, index 20 makes 21; -1 must be ruled out before the cast, which
    // would make it huge.
    if (largestIndex >= 0 && static_cast<uint32_t>(largestIndex) >= entries)
        entries = static_cast<uint32_t>(largestIndex) + 1;
    // Keeps the copy below within the entries the file holds.
    if (entries > layout.paletteEntries) entries = layout.paletteEntries;
    palette->entries = entries;
    const uint8_t* entry = head + layout.paletteOffset;
    for (uint32_t i = 0; i < entries; ++i, entry += layout.paletteEntryBytes) memcpy(palette->bgr + 3 * i, entry, 3);
}

/*
 * Works out the sizes of an 8-bit BMP, then fills its headers and colour table from them. The fill
 * checks nothing itself, so its size must come from a successful indexedBmpSize call with the same
 * width, height and entries.
 */
#include "image/indexed_bmp.h"

#include <cstring>

bool indexedBmpSize(int32_t width, int32_t height, uint32_t entries, IndexedBmpSize* size) {
    if (width <= 0 || height <= 0 || entries == 0 || entries > INDEXED_MOST_ENTRIES) return false;
    // Worked in 64 bits because width * 8 can pass 32 bits. A width of 5 gives (40 + 31) >> 5 = 2,
    // so 8 bytes.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * 8 + 31) >> 5) * 4;
    const uint64_t pixelOffset = bmp::HEADERS_BYTES + static_cast<uint64_t>(entries) * INDEXED_ENTRY_BYTES;
    const uint64_t fileBytes = pixelOffset + rowBytes * static_cast<uint32_t>(height);
    if (fileBytes > 0xFFFFFFFFu) return false;
    size->rowBytes = static_cast<uint32_t>(rowBytes);
    size->pixelOffset = static_cast<uint32_t>(pixelOffset);
    size->fileBytes = static_cast<uint32_t>(fileBytes);
    return true;
}

void fillIndexedBmpHeaders(uint8_t* out, const IndexedBmpSize& size, int32_t width, int32_t height,
                           const uint8_t* bgr, uint32_t entries) {
    // Zeroes the fields not set below and the fourth byte of each colour, which the loop's 3-byte
    // copies skip.
    memset(out, 0, size.pixelOffset);
    bmp::writeLe16(out + bmp::OFFSET_TYPE, bmp::SIGNATURE);
    bmp::writeLe32(out + bmp::OFFSET_FILE_SIZE, size.fileBytes);
    bmp::writeLe32(out + bmp::OFFSET_PIXELS, size.pixelOffset);
    bmp::writeLe32(out + bmp::OFFSET_INFO_SIZE, bmp::INFO_HEADER_BYTES);
    bmp::writeLe32(out + bmp::OFFSET_WIDTH, static_cast<uint32_t>(width));
    bmp::writeLe32(out + bmp::OFFSET_HEIGHT, static_cast<uint32_t>(height));
    bmp::writeLe16(out + bmp::OFFSET_PLANES, 1);
    bmp::writeLe16(out + bmp::OFFSET_BIT_COUNT, 8);
    bmp::writeLe32(out + bmp::OFFSET_CLR_USED, entries);
    uint8_t* entry = out + bmp::HEADERS_BYTES;
    for (uint32_t i = 0; i < entries; ++i, entry += INDEXED_ENTRY_BYTES) memcpy(entry, bgr + 3 * i, 3);
}

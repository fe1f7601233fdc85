// A picture decoded a band of rows at a time, as the batch tool reads it:
// each band from its own window of the file (an RLE8 stream in chunks of the
// least size, from where it stands), copied into a block of exactly the
// window's size, into a buffer of exactly bandRows rows of the layout's
// pixelStride. A read beyond a window or a write beyond a band's rows is
// one beyond a block, which the address sanitizer sees.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "band_choice.h"
#include "fuzz_check.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "image/bmp_rows.h"

// A copy of count bytes from at in a block of exactly that size.
inline uint8_t* exactCopy(const uint8_t* at, uint32_t count) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(count > 0 ? count : 1));
    require(copy != nullptr);
    memcpy(copy, at, count);
    return copy;
}

// Rows first .. end - 1 into dst, from the window of the file that they
// take, or for RLE8 from chunks of the stream from rle.next on. Every chunk
// holds the stream's next item or reaches the end of the file, so each one
// takes the stream further.
inline BmpRowsResult decodeBandFromWindows(BmpRowDecoder& rows, const uint8_t* data, uint32_t size, int32_t first,
                                           int32_t end, uint8_t* dst) {
    const BmpLayout& layout = *rows.layout;
    if (layout.encoding != BMP_RLE8) {
        const BmpByteRange range = bmpRowsRange(layout, size, first, end);
        uint8_t* window = exactCopy(data + range.offset, range.count);
        rows.setSource(window, range.offset, range.count);
        const BmpRowsResult result = rows.decodeRows(first, end, dst, layout.pixelStride);
        free(window);
        return result;
    }
    for (;;) {
        const uint32_t at = rows.rle.next;
        const uint32_t left = size - at;
        const uint32_t count = left < RLE8_LEAST_CHUNK_BYTES ? left : RLE8_LEAST_CHUNK_BYTES;
        uint8_t* window = exactCopy(data + at, count);
        rows.setSource(window, at, count);
        const BmpRowsResult result = rows.decodeRows(first, end, dst, layout.pixelStride);
        free(window);
        if (result != BMP_ROWS_NEED_BYTES) return result;
        require(rows.rle.next > at);
    }
}

// The bands of bandRows rows that band_choice.h chooses, of the picture of
// size bytes at data whose headers passed the check as layout. After each
// band decoded, onBand(first, end, pixels) sees its rows. BMP_ROWS_DONE, or
// the failure of the band that failed (no later band is decoded).
template <typename OnBand>
BmpRowsResult decodeChosenBands(const uint8_t* data, uint32_t size, const BmpLayout& layout, int32_t bandRows,
                                OnBand onBand) {
    const int32_t bands = bandsOf(layout, bandRows);
    if (nextChosenBand(layout, bandRows, bands, -1) == bands) return BMP_ROWS_DONE;
    uint8_t* head = exactCopy(data, size < bmp::LAYOUT_BYTES ? size : bmp::LAYOUT_BYTES);
    const size_t bufferBytes = static_cast<size_t>(layout.pixelStride) * static_cast<uint32_t>(bandRows);
    uint8_t* buffer = static_cast<uint8_t*>(calloc(bufferBytes, 1));
    require(buffer != nullptr);
    BmpRowDecoder rows;
    rows.start(layout, head, size);
    BmpRowsResult result = BMP_ROWS_DONE;
    for (int32_t band = nextChosenBand(layout, bandRows, bands, -1); band < bands && result == BMP_ROWS_DONE;
         band = nextChosenBand(layout, bandRows, bands, band)) {
        const int32_t first = band * bandRows;
        const int32_t end = layout.height - first > bandRows ? first + bandRows : layout.height;
        // A short last band ends where the buffer does.
        uint8_t* pixels = buffer + bufferBytes - static_cast<size_t>(end - first) * layout.pixelStride;
        result = decodeBandFromWindows(rows, data, size, first, end, pixels);
        if (result == BMP_ROWS_DONE) onBand(first, end, pixels);
    }
    free(buffer);
    free(head);
    return result;
}

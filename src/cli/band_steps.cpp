#include "cli/band_pipeline.h"

#include <cstring>

#include "cli/writer_hold.h"
#include "colour/rgb_shift.h"
#include "colour/selective_shift.h"
#include "common/read_result_code.h"
#include "common/result_codes.h"
#include "image/bmp_writer.h"
#include "image/indexed_bmp.h"

// Counts rows of the picture before the reader reads them, against the
// test setting's cap (StreamSettings::pixelCap): IMG_WORK_CAPPED once the
// rows read before reach it. The first rows are always read, however wide.
int countRowsRead(Pipeline& p, uint32_t rows) {
    if (p.pixelCap == 0) return IMG_OK;
    if (p.pixelsRead >= p.pixelCap) return IMG_WORK_CAPPED;
    const uint32_t width = widthOf(p);
    p.pixelsRead += static_cast<uint64_t>(rows) * (width > ROW_WORK_PIXELS ? width : ROW_WORK_PIXELS);
    return IMG_OK;
}

namespace {

// The bytes of range, which lie inside the file as it was opened, into dest,
// and zero in the rest of its count bytes: the padding of a last row that
// the file leaves out. Every byte of range must arrive.
int readZeroPadded(OsFile input, const BmpByteRange& range, uint8_t* dest, uint32_t count) {
    const int read = readResultCode(readFileAt(input, range.offset, dest, range.count));
    if (read == IMG_OK) memset(dest + range.count, 0, count - range.count);
    return read;
}

// The decoder of one band's own source window.
BmpRowDecoder bandDecoder(const Pipeline& p, const Slot& slot) {
    BmpRowDecoder rows;
    rows.start(layoutOf(p), p.picture->head, p.picture->fileSize, p.indexed ? BMP_PIXELS_INDICES : BMP_PIXELS_BGR);
    rows.setSource(slot.source, slot.sourceOffset, slot.sourceBytes);
    return rows;
}

// The file rows of the band, which lie together in the file: from its top
// row back for a top-down file.
int readSourceRows(Pipeline& p, Slot& slot, int32_t first, int32_t end) {
    const BmpByteRange range = bmpRowsRange(layoutOf(p), p.picture->fileSize, first, end);
    slot.sourceOffset = range.offset;
    slot.sourceBytes = range.count;
    return readResultCode(readFileAt(p.input, range.offset, slot.source, range.count));
}

}  // namespace

// Decodes the RLE8 stream into the band, reading chunks as it needs them.
// Every chunk arrives whole or fails the picture. A chunk holds any one
// item, and an item cut by the end of the file is damage, so the decoder
// never stops twice at one place; the check of that keeps a mistake there
// from becoming an endless loop.
int decodeRle8Band(Pipeline& p, Slot& slot, int32_t first, int32_t end) {
    uint32_t refilledAt = 0;
    bool refilled = false;
    for (;;) {
        const BmpRowsResult result = p.rle.decodeRows(first, end, slot.pixels, p.pixelRow);
        if (result == BMP_ROWS_DONE) return IMG_OK;
        if (result == BMP_ROWS_DAMAGED) return IMG_DAMAGED;
        const uint32_t at = p.rle.rle.next;
        if (refilled && at == refilledAt) return IMG_DAMAGED;
        const uint32_t left = p.picture->fileSize - at;
        const uint32_t count = left < p.plan.chunkBytes ? left : p.plan.chunkBytes;
        const int read = readResultCode(readFileAt(p.input, at, p.slots.chunk, count));
        if (read != IMG_OK) return read;
        p.rle.setSource(p.slots.chunk, at, count);
        refilled = true;
        refilledAt = at;
    }
}

namespace {

// An RLE8 band visited out of the stream's order starts where the stream
// stood before it (noted by noteRle8Starts): with nothing of it at hand,
// the decoder reads it from there.
int decodeRle8BandAnywhere(Pipeline& p, Slot& slot, int32_t band) {
    if (p.rleStarts) {
        p.rle.rle = p.rleStarts[band];
        p.rle.setSource(p.slots.chunk, p.rle.rle.next, 0);
    }
    return decodeRle8Band(p, slot, firstRowOf(p, band), endRowOf(p, band));
}

}  // namespace

// The PNG's rows of the band into the slot's source. The decoder only goes
// forwards: for a band above where it stands it starts the file again,
// and rows before the band are read through the slot too. The last band
// also reads the file through its end, its chunks after the rows among it.
int readPngBand(Pipeline& p, Slot& slot, int32_t band) {
    PngInput& png = p.picture->png;
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    const uint32_t row = p.sourceRow;
    if (p.pngNextRow > first) {
        const int reopened = p.picture->reopenPng();
        if (reopened != IMG_OK) return reopened;
        p.pngNextRow = 0;
    }
    while (p.pngNextRow < first) {
        const int32_t skipped = first - p.pngNextRow < p.plan.bandRows ? first - p.pngNextRow : p.plan.bandRows;
        int read = countRowsRead(p, static_cast<uint32_t>(skipped));
        if (read == IMG_OK) read = png.readRows(slot.source, static_cast<uint32_t>(skipped), row);
        if (read != IMG_OK) return read;
        p.pngNextRow += skipped;
    }
    int read = countRowsRead(p, static_cast<uint32_t>(end - first));
    if (read == IMG_OK) read = png.readRows(slot.source, static_cast<uint32_t>(end - first), row);
    if (read == IMG_OK) p.pngNextRow = end;
    if (read == IMG_OK && end == heightOf(p)) read = png.finish();
    return read;
}

int readBand(Pipeline& p, Slot& slot, int32_t visit) {
    const int32_t band = naturalBand(p, visit);
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    // readPngBand counts its own rows, those it reads again among them.
    if (p.plan.reading != BAND_READ_PNG) {
        const int counted = countRowsRead(p, rowsOf(p, band));
        if (counted != IMG_OK) return counted;
    }
    switch (p.plan.reading) {
    case BAND_READ_DIRECT:
        // The file's rows are the band's 24-bit rows.
        return readZeroPadded(p.input, bmpRowsRange(layoutOf(p), p.picture->fileSize, first, end), slot.pixels,
                              rowsOf(p, band) * p.pixelRow);
    case BAND_READ_ROWS: return readSourceRows(p, slot, first, end);
    case BAND_READ_RLE8: return decodeRle8BandAnywhere(p, slot, band);
    case BAND_READ_PNG: return readPngBand(p, slot, band);
    case BAND_READ_HELD: return IMG_OK;
    }
    return IMG_DAMAGED;
}

void adjustPixels(const Pipeline& p, uint8_t* bgr, uint32_t count) {
    if (!p.adjust) return;
    if (p.selective)
        shiftSelectedRgbRow(bgr, count, p.shiftTable, p.selection);
    else
        shiftRgbRow(bgr, count, p.shiftTable);
}

namespace {

// A BMP band's 24-bit rows (unless the reading made them) and the
// adjustment of each of their pixels, row padding untouched; for a PNG
// output in red, green, blue. Rows of indices are only decoded.
int convertBmpBand(Pipeline& p, Slot& slot, int32_t band) {
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    if (p.plan.reading == BAND_READ_ROWS) {
        BmpRowDecoder rows = bandDecoder(p, slot);
        if (rows.decodeRows(first, end, slot.pixels, p.pixelRow) != BMP_ROWS_DONE) return IMG_DAMAGED;
    }
    if (p.indexed) return IMG_OK;
    for (int32_t r = 0; r < end - first; ++r) {
        uint8_t* row = slot.pixels + static_cast<size_t>(r) * p.pixelRow;
        adjustPixels(p, row, widthOf(p));
        if (p.output == PICTURE_PNG) bgrToRgb(row, widthOf(p));
    }
    return IMG_OK;
}

// A PNG band's rows as pixels, adjusted, then as the output's: a BMP's
// 24-bit rows from the bottom, or a PNG's samples. Rows written as they
// were read need nothing.
int convertPngBand(Pipeline& p, Slot& slot, int32_t band) {
    if (p.output == PICTURE_PNG && p.outChannels == 0) return IMG_OK;
    const uint32_t rows = rowsOf(p, band), width = widthOf(p);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* samples = pngSamples(p, slot, band, r);
        const uint32_t placed = p.reverseRows ? rows - 1 - r : r;
        uint8_t* row = slot.pixels + static_cast<size_t>(placed) * p.pixelRow;
        samplesToBgr(p.pixelSource, samples, width, row);
        adjustPixels(p, row, widthOf(p));
        if (p.output == PICTURE_PNG) bgrToOutput(p.pixelSource, samples, width, row, p.outChannels);
    }
    return IMG_OK;
}

}  // namespace

const uint8_t* pngSamples(const Pipeline& p, const Slot& slot, int32_t band, uint32_t r) {
    const size_t row = p.sourceRow;
    if (p.held) return p.held + (static_cast<size_t>(firstRowOf(p, band)) + r) * row;
    return slot.source + r * row;
}

int convertBand(Pipeline& p, Slot& slot, int32_t visit) {
    const int32_t band = naturalBand(p, visit);
    return pngInput(p) ? convertPngBand(p, slot, band) : convertBmpBand(p, slot, band);
}

namespace {

// Bytes of the band's rows in a BMP output.
uint32_t bmpBandBytes(const Pipeline& p, int32_t band) { return rowsOf(p, band) * p.pixelRow; }

// Where the band's rows go in a BMP output: its rows from the bottom.
uint64_t bmpBandOffset(const Pipeline& p, int32_t band) {
    const int32_t fromBottom = pngInput(p) ? heightOf(p) - endRowOf(p, band) : firstRowOf(p, band);
    return p.pixelStart + static_cast<uint64_t>(fromBottom) * p.pixelRow;
}

// A PNG output's rows of the band, from the top: as read, or converted;
// a BMP input's converted rows lie bottom row first.
int writePngBand(Pipeline& p, const Slot& slot, int32_t band, uint32_t* written) {
    const uint32_t rows = rowsOf(p, band);
    const uint64_t before = p.png->written();
    int result;
    if (p.outChannels == 0) {
        result = p.png->writeRows(pngSamples(p, slot, band, 0), rows, p.sourceRow);
    } else if (p.reverseRows) {
        const ptrdiff_t stride = static_cast<ptrdiff_t>(p.pixelRow);
        result = p.png->writeRows(slot.pixels + (rows - 1) * stride, rows, -stride);
    } else {
        result = p.png->writeRows(slot.pixels, rows, p.pixelRow);
    }
    *written = static_cast<uint32_t>(p.png->written() - before);
    return result;
}

}  // namespace

int writeBand(Pipeline& p, const Slot& slot, int32_t visit, uint32_t* written) {
    const int32_t band = naturalBand(p, visit);
    int result;
    if (p.pieces) {
        result = writePieces(p, slot, visit, written);
    } else if (p.output == PICTURE_PNG) {
        result = writePngBand(p, slot, band, written);
    } else {
        *written = bmpBandBytes(p, band);
        result = p.out->writeAt(bmpBandOffset(p, band), slot.pixels, *written) ? IMG_OK : IMG_FILE_ERROR;
    }
    if (result == IMG_OK && visit == 0 && p.holdPath) holdWhileMarked(p.holdPath);
    return result;
}

int writeBmpHeaders(Pipeline& p) {
    const int32_t width = static_cast<int32_t>(widthOf(p));
    if (p.indexed) {
        uint8_t headers[INDEXED_HEADERS_BYTES];
        fillIndexedBmpHeaders(headers, p.indexedSize, width, heightOf(p), p.palette.bgr, p.palette.entries);
        return p.out->writeAt(0, headers, p.indexedSize.pixelOffset) ? IMG_OK : IMG_FILE_ERROR;
    }
    uint8_t header[bmp::HEADERS_BYTES] = {};
    fillBmpHeaders(header, width, heightOf(p));
    return p.out->writeAt(0, header, sizeof header) ? IMG_OK : IMG_FILE_ERROR;
}

int writeBmpTrailer(Pipeline& p) {
    if (p.indexed) return IMG_OK;  // the indexed file ends with its rows
    const uint8_t trailer[bmp::TRAILER_BYTES] = {};
    const uint64_t end = bmp::HEADERS_BYTES + static_cast<uint64_t>(heightOf(p)) * p.pixelRow;
    return p.out->writeAt(end, trailer, sizeof trailer) ? IMG_OK : IMG_FILE_ERROR;
}

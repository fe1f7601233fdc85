// The steps of a PNG output whose rows the conversion threads filter and
// compress themselves (band_pipeline.h): the band's rows filtered as
// libpng's writer would filter them, cut into pieces of whole rows, each
// compressed on its own after the end of the data before it
// (png_pieces.h), and laid in order in the one zlib stream (idat_stream.h).
#include <cstring>

#include <zlib.h>

#include "cli/band_pipeline.h"
#include "common/result_codes.h"

namespace {

uint32_t bandRowsOf(const Pipeline& p, int32_t visit) { return rowsOf(p, naturalBand(p, visit)); }

// The output's r'th row of the band from the top, a byte a sample: a PNG
// input's rows as read, or the converted rows (a BMP input's lie bottom
// row first).
const uint8_t* outputRow(const Pipeline& p, const Slot& slot, int32_t visit, uint32_t r) {
    const int32_t band = naturalBand(p, visit);
    if (p.outChannels == 0) return pngSamples(p, slot, band, r);
    const uint32_t placed = p.reverseRows ? rowsOf(p, band) - 1 - r : r;
    return slot.pixels + static_cast<size_t>(placed) * p.pixelRow;
}

uint32_t piecesOf(const Pipeline& p, int32_t visit) {
    return (bandRowsOf(p, visit) + p.plan.pieceRows - 1) / p.plan.pieceRows;
}

// Filtered bytes of the band's piece'th piece, and where it starts.
uint32_t pieceRowsOf(const Pipeline& p, int32_t visit, uint32_t piece) {
    const uint32_t left = bandRowsOf(p, visit) - piece * p.plan.pieceRows;
    return left < p.plan.pieceRows ? left : p.plan.pieceRows;
}
uint32_t pieceBytesOf(const Pipeline& p, int32_t visit, uint32_t piece) {
    return pieceRowsOf(p, visit, piece) * p.plan.filteredRow;
}
size_t pieceStart(const Pipeline& p, uint32_t piece) {
    return static_cast<size_t>(piece) * p.plan.pieceRows * p.plan.filteredRow;
}

// The dictionary a piece takes of the one before it, of bytes bytes: its
// last 32 KiB, or all of a smaller one.
uint32_t dictionaryBytesOf(uint32_t bytes) { return bytes < PNG_DICTIONARY_BYTES ? bytes : PNG_DICTIONARY_BYTES; }

// Rows of fewer than 8 bits a sample go packed, and unfiltered as libpng
// leaves them; the others are filtered against the row above.
bool packed(const Pipeline& p) { return p.rowKind.bitDepth < 8; }

}  // namespace

int filterBand(Pipeline& p, Slot& slot, int32_t visit) {
    const uint32_t rows = bandRowsOf(p, visit);
    const uint32_t rowBytes = p.plan.filteredRow - 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = outputRow(p, slot, visit, r);
        uint8_t* out = slot.filtered + static_cast<size_t>(r) * p.plan.filteredRow;
        if (packed(p)) {
            out[0] = 0;
            packPngSamples(row, p.rowSamples, p.rowKind.bitDepth, out + 1);
            continue;
        }
        const uint8_t* prior = r > 0 ? outputRow(p, slot, visit, r - 1) : visit > 0 ? slot.rowBefore : nullptr;
        filterPngRow(p.filterRule, row, prior, rowBytes, out);
    }
    return IMG_OK;
}

int compressBand(Pipeline& p, Slot& slot, int32_t visit, PngPieceDeflater& deflater) {
    const uint32_t pieces = piecesOf(p, visit);
    uint32_t used = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        PngPiece piece;
        piece.data = slot.filtered + pieceStart(p, i);
        piece.bytes = pieceBytesOf(p, visit, i);
        if (i == 0) {
            piece.dictionary = slot.dictionary;
            piece.dictionaryBytes = visit > 0 ? slot.dictionaryBytes : 0;
        } else {
            piece.dictionaryBytes = dictionaryBytesOf(pieceBytesOf(p, visit, i - 1));
            piece.dictionary = piece.data - piece.dictionaryBytes;
        }
        piece.last = visit == p.plan.bands - 1 && i == pieces - 1;
        uint32_t written = 0;
        const int result = deflater.compress(piece, slot.compressed + used, p.plan.compressedBytes - used, &written);
        if (result != IMG_OK) return result;
        slot.pieceFacts[i] = written;
        const uLong adler = adler32(adler32(0, nullptr, 0), piece.data, piece.bytes);
        slot.pieceFacts[p.plan.bandPieces + i] = static_cast<uint32_t>(adler);
        used += written;
    }
    return IMG_OK;
}

int writePieces(Pipeline& p, const Slot& slot, int32_t visit, uint32_t* written) {
    const uint64_t before = p.png->written();
    const uint32_t pieces = piecesOf(p, visit);
    uint32_t used = 0;
    int result = IMG_OK;
    for (uint32_t i = 0; i < pieces && result == IMG_OK; ++i) {
        const uint32_t bytes = slot.pieceFacts[i];
        result = p.idat->add(slot.compressed + used, bytes, slot.pieceFacts[p.plan.bandPieces + i],
                             pieceBytesOf(p, visit, i));
        used += bytes;
    }
    *written = static_cast<uint32_t>(p.png->written() - before);
    return result;
}

void takeRowBefore(const Pipeline& p, const Slot& before, int32_t visitBefore, Slot& slot) {
    if (packed(p)) return;  // unfiltered: nothing looks at the row above
    memcpy(slot.rowBefore, outputRow(p, before, visitBefore, bandRowsOf(p, visitBefore) - 1), p.rowSamples);
}

void takeDictionary(const Pipeline& p, const Slot& before, int32_t visitBefore, Slot& slot) {
    const uint32_t last = piecesOf(p, visitBefore) - 1;
    const uint32_t bytes = pieceBytesOf(p, visitBefore, last);
    slot.dictionaryBytes = dictionaryBytesOf(bytes);
    memcpy(slot.dictionary, before.filtered + pieceStart(p, last) + bytes - slot.dictionaryBytes, slot.dictionaryBytes);
}

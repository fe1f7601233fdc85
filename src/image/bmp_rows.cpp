// One conversion for each BmpEncoding, each working on a band of rows; the
// table at the bottom picks it.
#include "image/bmp_rows.h"

#include <cstring>

#include "image/bmp_layout.h"

namespace {

typedef BmpRowDecoder Decoder;

// File offset of image row y (row 0 at the bottom), whatever the order in
// which the file stores its rows.
uint64_t sourceRowOffset(const Decoder& d, int32_t y) {
    const BmpLayout& l = *d.layout;
    const uint32_t fileRow = l.topDown ? static_cast<uint32_t>(l.height - 1 - y) : static_cast<uint32_t>(y);
    return l.pixelOffset + static_cast<uint64_t>(fileRow) * l.sourceStride;
}

// The window's copy of the file's byte at offset.
const uint8_t* sourceAt(const Decoder& d, uint64_t offset) {
    return d.window + static_cast<size_t>(offset - d.windowOffset);
}

const uint8_t* sourceRow(const Decoder& d, int32_t y) { return sourceAt(d, sourceRowOffset(d, y)); }

uint8_t* bandRow(uint8_t* dst, uint32_t dstStride, int32_t firstRow, int32_t y) {
    return dst + static_cast<size_t>(y - firstRow) * dstStride;
}

// The colour table, copied out of the layout so that the loops below keep
// it in registers (their byte stores could alias the layout).
struct Palette {
    const uint8_t* first;
    uint32_t entryBytes;
    uint32_t entries;
};

Palette paletteOf(const Decoder& d) {
    const BmpLayout& l = *d.layout;
    return {d.head + l.paletteOffset, l.paletteEntryBytes, l.paletteEntries};
}

// Blue, green, red of colour-table entry index; false when the file does
// not hold that entry.
bool putEntry(const Palette palette, uint32_t index, uint8_t* out) {
    if (index >= palette.entries) return false;
    const uint8_t* entry = palette.first + static_cast<size_t>(palette.entryBytes) * index;
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
    return true;
}

BmpRowsResult convertPalette8(Decoder& d, int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    const int32_t width = d.layout->width;
    const Palette palette = paletteOf(d);
    for (int32_t y = firstRow; y < endRow; ++y) {
        const uint8_t* in = sourceRow(d, y);
        uint8_t* out = bandRow(dst, dstStride, firstRow, y);
        for (int32_t x = 0; x < width; ++x, out += 3)
            if (!putEntry(palette, in[x], out)) return BMP_ROWS_DAMAGED;
    }
    return BMP_ROWS_DONE;
}

// Rows of indices as they are, each one checked to name an entry the file
// holds, as convertPalette8 looks it up; row padding left as it is in dst.
BmpRowsResult copyPalette8Indices(Decoder& d, int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    const int32_t width = d.layout->width;
    const uint32_t entries = d.layout->paletteEntries;
    for (int32_t y = firstRow; y < endRow; ++y) {
        const uint8_t* in = sourceRow(d, y);
        uint8_t* out = bandRow(dst, dstStride, firstRow, y);
        memcpy(out, in, static_cast<size_t>(width));
        if (entries < 256)
            for (int32_t x = 0; x < width; ++x)
                if (in[x] >= entries) return BMP_ROWS_DAMAGED;
    }
    return BMP_ROWS_DONE;
}

uint8_t channelByte(uint32_t word, const BmpChannel channel) {
    return static_cast<uint8_t>(((word & channel.mask) >> channel.rightShift) << channel.leftShift);
}

uint32_t readWord(const uint8_t* p, uint32_t bytes) { return bytes == 2 ? bmp::readLe16(p) : bmp::readLe32(p); }

// Byte positions of blue, green and red when each channel is one whole byte
// of the word (8-8-8 in any order, as most 32-bit files are).
bool wholeByteChannels(const BmpChannel* channels, uint32_t wordBytes, uint32_t at[3]) {
    for (int c = 0; c < 3; ++c) {
        const BmpChannel& ch = channels[c];
        if (ch.leftShift != 0 || ch.rightShift % 8 != 0 || ch.mask != 0xFFu << ch.rightShift ||
            ch.rightShift / 8 >= wordBytes)
            return false;
        at[c] = ch.rightShift / 8;
    }
    return true;
}

// 16- or 32-bit words (wordBytes 2 or 4), each channel through its mask.
template <uint32_t wordBytes>
BmpRowsResult convertMasked(Decoder& d, int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    const int32_t width = d.layout->width;
    const BmpChannel blue = d.layout->channels[0], green = d.layout->channels[1], red = d.layout->channels[2];
    uint32_t at[3];
    const bool wholeBytes = wholeByteChannels(d.layout->channels, wordBytes, at);
    for (int32_t y = firstRow; y < endRow; ++y) {
        const uint8_t* in = sourceRow(d, y);
        uint8_t* out = bandRow(dst, dstStride, firstRow, y);
        if (wholeBytes) {
            for (int32_t x = 0; x < width; ++x, in += wordBytes, out += 3) {
                out[0] = in[at[0]];
                out[1] = in[at[1]];
                out[2] = in[at[2]];
            }
            continue;
        }
        for (int32_t x = 0; x < width; ++x, in += wordBytes, out += 3) {
            const uint32_t word = readWord(in, wordBytes);
            out[0] = channelByte(word, blue);
            out[1] = channelByte(word, green);
            out[2] = channelByte(word, red);
        }
    }
    return BMP_ROWS_DONE;
}

// The rows are already in the image's layout, padding included; only the
// padding of the file's last row may be missing, and is made zero.
BmpRowsResult copyRgb24(Decoder& d, int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    for (int32_t y = firstRow; y < endRow; ++y) {
        const uint64_t at = sourceRowOffset(d, y);
        const uint64_t available = d.size - at;
        const size_t copied = available < dstStride ? static_cast<size_t>(available) : dstStride;
        uint8_t* out = bandRow(dst, dstStride, firstRow, y);
        memcpy(out, sourceAt(d, at), copied);
        memset(out + copied, 0, dstStride - copied);
    }
    return BMP_ROWS_DONE;
}

// RLE8: pairs of bytes. A count of 1 or more repeats the index that
// follows; a count of 0 is an escape: 0 end of line, 1 end of picture,
// 2 delta (two bytes: right, up), 3 or more that many indices as they are,
// padded to a whole number of pairs. Pixels the stream skips or never
// reaches take entry 0. A run or absolute run that goes past the row's end
// (as writers that pad each row to its stored width put them) is clipped to
// the row: the pixels beyond are dropped and the stream stays at the row's
// end; it does not wrap into the next row.
// Escapes that end a line behind the last row are accepted; a run behind
// the last row, a delta that leaves the picture, or a pair cut by the end
// of the file, is a damaged file.
struct Rle8Band {
    Decoder* d;
    int32_t firstRow;
    int32_t endRow;
    uint8_t* dst;
    uint32_t dstStride;
};

// The painted pixels of a run as indices: each checked to name an entry
// the file holds, as putEntry looks it up, then copied or repeated.
bool paintIndices(const Palette palette, uint8_t* out, uint32_t painted, const uint8_t* literal, uint32_t index) {
    if (!literal) {
        if (painted > 0 && index >= palette.entries) return false;
        memset(out, static_cast<int>(index), painted);
        return true;
    }
    for (uint32_t i = 0; i < painted; ++i)
        if (literal[i] >= palette.entries) return false;
    memcpy(out, literal, painted);
    return true;
}

// Pixels at the stream's position: count times index, or the count indices
// at literal, as far as the row reaches; those beyond its end are dropped
// unread. Moves the position past the pixels painted.
bool paintRle8(Rle8Band& band, uint32_t count, const uint8_t* literal, uint32_t index) {
    Decoder::Rle8Position& at = band.d->rle;
    const BmpLayout& l = *band.d->layout;
    if (at.y >= l.height) return false;
    // x is at most the width: deltas stop at the row's end, runs are clipped to it.
    const uint32_t room = static_cast<uint32_t>(l.width - at.x);
    const uint32_t painted = count < room ? count : room;
    const Palette palette = paletteOf(*band.d);
    uint8_t* row = bandRow(band.dst, band.dstStride, band.firstRow, at.y);
    if (band.d->pixels == BMP_PIXELS_INDICES) {
        if (!paintIndices(palette, row + at.x, painted, literal, index)) return false;
    } else {
        uint8_t* out = row + 3 * static_cast<size_t>(at.x);
        for (uint32_t i = 0; i < painted; ++i, out += 3)
            if (!putEntry(palette, literal ? literal[i] : index, out)) return false;
    }
    at.x += static_cast<int32_t>(painted);
    return true;
}

// The escape code, whose operands (a delta's two bytes, an absolute run's
// indices) follow at operands; the stream's position is past the pair.
bool rle8Escape(Rle8Band& band, uint8_t code, const uint8_t* operands) {
    Decoder& d = *band.d;
    Decoder::Rle8Position& at = d.rle;
    const BmpLayout& l = *d.layout;
    switch (code) {
    case 0:  // end of line
        at.x = 0;
        if (at.y < l.height) ++at.y;
        return true;
    case 1:  // end of picture
        at.ended = true;
        return true;
    case 2: {  // delta
        const int64_t x = static_cast<int64_t>(at.x) + operands[0];
        const int64_t y = static_cast<int64_t>(at.y) + operands[1];
        at.next += 2;
        if (x > l.width || y >= l.height) return false;
        at.x = static_cast<int32_t>(x);
        at.y = static_cast<int32_t>(y);
        return true;
    }
    default: {  // absolute run: its indices and padding are passed over, painted or not;
                // the padding byte may be cut by the end of the file
        const uint32_t padded = code + (code & 1u);
        at.next = d.size - at.next < padded ? d.size : at.next + padded;
        return paintRle8(band, code, operands, 0);
    }
    }
}

// Bytes of the item whose pair is count, value: the pair and the operands
// that an escape reads (a padding byte is not needed).
uint32_t rle8ItemBytes(uint8_t count, uint8_t value) {
    if (count > 0 || value < 2) return 2;
    return value == 2 ? 4 : 2u + value;
}

// Every pixel of the band as entry 0: the first row made, then copied; as
// indices, every byte of the rows zero, their padding too.
bool fillWithEntryZero(const Decoder& d, int32_t rows, uint8_t* dst, uint32_t dstStride) {
    if (rows <= 0) return true;
    uint8_t* out = dst;
    const Palette palette = paletteOf(d);
    if (d.pixels == BMP_PIXELS_INDICES) {
        if (palette.entries == 0) return false;
        memset(dst, 0, static_cast<size_t>(rows) * dstStride);
        return true;
    }
    for (int32_t x = 0; x < d.layout->width; ++x, out += 3)
        if (!putEntry(palette, 0, out)) return false;
    for (int32_t y = 1; y < rows; ++y) memcpy(dst + static_cast<size_t>(y) * dstStride, dst, dstStride);
    return true;
}

// An item cut by the end of the window: damage when the file ends there too.
BmpRowsResult rle8Cut(Decoder& d) {
    if (d.windowOffset + static_cast<uint64_t>(d.windowBytes) >= d.size) return BMP_ROWS_DAMAGED;
    d.rle.resuming = true;
    return BMP_ROWS_NEED_BYTES;
}

BmpRowsResult decodeRle8(Decoder& d, int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    Decoder::Rle8Position& at = d.rle;
    if (!at.resuming && !fillWithEntryZero(d, endRow - firstRow, dst, dstStride)) return BMP_ROWS_DAMAGED;
    at.resuming = false;
    Rle8Band band = {&d, firstRow, endRow, dst, dstStride};
    const uint64_t windowEnd = d.windowOffset + static_cast<uint64_t>(d.windowBytes);
    // The last band reads on to the end, so that what follows the last row
    // is checked too.
    const bool lastBand = endRow == d.layout->height;
    while (!at.ended && (at.y < endRow || lastBand)) {
        if (at.next == d.size) {
            at.ended = true;  // the data ends without an end-of-picture escape
            break;
        }
        const uint64_t available = windowEnd > at.next ? windowEnd - at.next : 0;
        if (available < 2) return rle8Cut(d);
        const uint8_t* pair = sourceAt(d, at.next);
        if (available < rle8ItemBytes(pair[0], pair[1])) return rle8Cut(d);
        at.next += 2;
        const bool ok = pair[0] > 0 ? paintRle8(band, pair[0], nullptr, pair[1]) : rle8Escape(band, pair[1], pair + 2);
        if (!ok) return BMP_ROWS_DAMAGED;
    }
    return BMP_ROWS_DONE;
}

typedef BmpRowsResult (*BandConversion)(Decoder&, int32_t, int32_t, uint8_t*, uint32_t);

// Indexed by BmpEncoding.
const BandConversion CONVERSIONS[] = {
    convertPalette8,  // BMP_PALETTE8
    decodeRle8,       // BMP_RLE8
    convertMasked<2>, // BMP_MASKS16
    copyRgb24,        // BMP_RGB24
    convertMasked<4>, // BMP_MASKS32
};

}  // namespace

BmpByteRange bmpRowsRange(const BmpLayout& l, uint32_t fileSize, int32_t firstRow, int32_t endRow) {
    const uint32_t lowestFileRow = static_cast<uint32_t>(l.topDown ? l.height - endRow : firstRow);
    const uint64_t offset = l.pixelOffset + static_cast<uint64_t>(lowestFileRow) * l.sourceStride;
    const uint64_t inFile = fileSize - offset;
    const uint64_t wanted = static_cast<uint64_t>(endRow - firstRow) * l.sourceStride;
    return {static_cast<uint32_t>(offset), static_cast<uint32_t>(wanted < inFile ? wanted : inFile)};
}

void BmpRowDecoder::start(const BmpLayout& checked, const uint8_t* fileHead, uint32_t fileSize, BmpRowPixels made) {
    layout = &checked;
    pixels = made;
    head = fileHead;
    size = fileSize;
    window = nullptr;
    windowOffset = 0;
    windowBytes = 0;
    rle = {checked.pixelOffset, 0, 0, false, false};
}

void BmpRowDecoder::setSource(const uint8_t* bytes, uint32_t offset, uint32_t count) {
    window = bytes;
    windowOffset = offset;
    windowBytes = count;
}

BmpRowsResult BmpRowDecoder::decodeRows(int32_t firstRow, int32_t endRow, uint8_t* dst, uint32_t dstStride) {
    // Indices of an uncompressed file are its rows; the RLE8 decoder makes either.
    if (pixels == BMP_PIXELS_INDICES && layout->encoding == BMP_PALETTE8)
        return copyPalette8Indices(*this, firstRow, endRow, dst, dstStride);
    return CONVERSIONS[layout->encoding](*this, firstRow, endRow, dst, dstStride);
}

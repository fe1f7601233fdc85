// readBmpLayout: every header field is checked here, before anything is
// allocated, in this order (which decides the cause a file with several
// faults gets):
//   1. the signature "BM"                              IMG_NOT_BMP
//   2. the header's size: one of HEADER_KINDS          IMG_BAD_HEADER
//   3. a compression that is a picture of another format inside (JPEG, PNG)
//                                                      IMG_BAD_COMPRESSION
//   4. the bit count: one of bmp::DEPTHS               IMG_BAD_DEPTH
//   5. the compression against the depth and the row order
//                                                      IMG_BAD_COMPRESSION
//   6. the masks of bit fields                         IMG_BAD_MASKS
//   7. sizes (every row and buffer size of the picture fits 32 bits), and
//      the pixel data inside the file                  IMG_DAMAGED
// A file that ends before what a step reads is IMG_DAMAGED there.
#include "image/bmp_header.h"

#include "common/result_codes.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"

namespace {

// The largest pixel buffer: a loaded image must still fit the writer's
// 32-bit bfSize, which counts the 58 bytes of headers and trailer.
const uint64_t MAX_PIXEL_BYTES = 0xFFFFFFFFu - bmp::HEADERS_BYTES - bmp::TRAILER_BYTES;

// Which meanings the header's compression values have.
enum CompressionFamily {
    COMPRESSION_NONE,     // no compression field (OS/2 1.x)
    COMPRESSION_WINDOWS,  // the Windows headers
    COMPRESSION_OS2,      // OS/2 2.x: 3 and 4 are Huffman 1D and RLE24
};

struct HeaderKind {
    uint32_t bytes;              // biSize
    bool coreSizes;              // 16-bit unsigned width and height, rows bottom-up
    uint32_t bitCountOffset;
    uint32_t paletteEntryBytes;
    CompressionFamily compressions;
};

const HeaderKind HEADER_KINDS[] = {
    {12, true, bmp::OFFSET_CORE_BIT_COUNT, 3, COMPRESSION_NONE},  // OS/2 1.x
    {40, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_WINDOWS},   // BITMAPINFOHEADER
    {52, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_WINDOWS},   // with the three masks
    {56, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_WINDOWS},   // and the alpha mask
    {64, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_OS2},       // OS/2 2.x
    {108, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_WINDOWS},  // BITMAPV4HEADER
    {124, false, bmp::OFFSET_BIT_COUNT, 4, COMPRESSION_WINDOWS},  // BITMAPV5HEADER
};

const int NOT_TAKEN = -1;

struct CompressionRow {
    uint32_t value;
    CompressionFamily family;         // COMPRESSION_NONE: the same in every header
    const char* name;
    bool otherFormat;                 // the data is a JPEG or PNG picture, with no depth of its own
    bool fileMasks;                   // channels from the masks at offset 54
    int encodings[bmp::DEPTH_COUNT];  // the BmpEncoding at each of bmp::DEPTHS, or NOT_TAKEN
};

const int NO = NOT_TAKEN;
const CompressionRow COMPRESSIONS[] = {
    {0, COMPRESSION_NONE, "none", false, false, {BMP_PALETTE8, BMP_MASKS16, BMP_RGB24, BMP_MASKS32}},
    {1, COMPRESSION_NONE, "RLE8", false, false, {BMP_RLE8, NO, NO, NO}},
    {2, COMPRESSION_NONE, "RLE4", false, false, {NO, NO, NO, NO}},
    {3, COMPRESSION_WINDOWS, "bit fields", false, true, {NO, BMP_MASKS16, NO, BMP_MASKS32}},
    {3, COMPRESSION_OS2, "Huffman 1D", false, false, {NO, NO, NO, NO}},
    {4, COMPRESSION_WINDOWS, "JPEG", true, false, {NO, NO, NO, NO}},
    {4, COMPRESSION_OS2, "RLE24", false, false, {NO, NO, NO, NO}},
    {5, COMPRESSION_WINDOWS, "PNG", true, false, {NO, NO, NO, NO}},
    {6, COMPRESSION_WINDOWS, "alpha bit fields", false, true, {NO, BMP_MASKS16, NO, BMP_MASKS32}},
    {11, COMPRESSION_WINDOWS, "CMYK", false, false, {NO, NO, NO, NO}},
    {12, COMPRESSION_WINDOWS, "CMYK RLE8", false, false, {NO, NO, NO, NO}},
    {13, COMPRESSION_WINDOWS, "CMYK RLE4", false, false, {NO, NO, NO, NO}},
};

// Blue, green and red masks of uncompressed 16- and 32-bit pixels.
const uint32_t DEFAULT_MASKS_16[3] = {0x001F, 0x03E0, 0x7C00};
const uint32_t DEFAULT_MASKS_32[3] = {0x0000FF, 0x00FF00, 0xFF0000};

const HeaderKind* findHeaderKind(uint32_t bytes) {
    for (const HeaderKind& kind : HEADER_KINDS)
        if (kind.bytes == bytes) return &kind;
    return nullptr;
}

const CompressionRow* findCompression(CompressionFamily family, uint32_t value) {
    for (const CompressionRow& row : COMPRESSIONS)
        if (row.value == value && (row.family == COMPRESSION_NONE || row.family == family)) return &row;
    return nullptr;
}

bool takenAtSomeDepth(const CompressionRow& row) {
    for (int encoding : row.encodings)
        if (encoding != NOT_TAKEN) return true;
    return false;
}

int refuse(BmpLayout* layout, int code, BmpRefusal why) {
    layout->refusal = why;
    return code;
}

// Row length in bytes for width pixels of bits each, computed wide so that
// it cannot wrap; 0 when the row's length in bits, rounded up to whole
// words, does not fit 32 bits. dibStride works in those 32 bits, so for
// every width this accepts it gives exactly this stride.
uint32_t checkedStride(int32_t width, uint32_t bits) {
    const uint64_t rowBits = static_cast<uint64_t>(width) * bits + 31;
    return rowBits > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>((rowBits >> 5) * 4);
}

uint32_t lowestBit(uint32_t mask) {
    uint32_t shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint32_t bitCount(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

BmpRefusal maskFault(const uint32_t masks[3], uint32_t bits) {
    const uint32_t all = masks[0] | masks[1] | masks[2];
    if (all == 0) return BMP_MASKS_EMPTY;
    if ((masks[0] & masks[1]) | (masks[0] & masks[2]) | (masks[1] & masks[2])) return BMP_MASKS_OVERLAP;
    for (int c = 0; c < 3; ++c) {
        if (!masks[c]) continue;
        const uint32_t run = masks[c] >> lowestBit(masks[c]);
        if (run & (run + 1)) return BMP_MASK_NOT_ONE_RUN;
    }
    if (bits == 16 && all > 0xFFFF) return BMP_MASK_ABOVE_16_BITS;
    return BMP_REFUSAL_NONE;
}

BmpChannel channelFor(uint32_t mask) {
    if (!mask) return {0, 0, 0};
    const uint32_t shift = lowestBit(mask);
    const uint32_t n = bitCount(mask);
    if (n >= 8) return {mask, shift + n - 8, 0};
    return {mask, shift, 8 - n};
}

// Channels of masked pixels: the file's masks for bit fields, else 5-5-5 or
// 8-8-8. Refuses masks that do not describe three channels.
int readChannels(const uint8_t* file, uint32_t size, const CompressionRow& compression,
                 BmpLayout* layout) {
    uint32_t masks[3];
    if (compression.fileMasks) {
        if (size < bmp::OFFSET_MASKS + 12) return IMG_DAMAGED;
        // The file lists red, green, blue; channels are kept blue first.
        for (int c = 0; c < 3; ++c) masks[2 - c] = bmp::readLe32(file + bmp::OFFSET_MASKS + 4 * c);
        const BmpRefusal fault = maskFault(masks, layout->bits);
        if (fault != BMP_REFUSAL_NONE) return refuse(layout, IMG_BAD_MASKS, fault);
    } else {
        const uint32_t* defaults = layout->bits == 16 ? DEFAULT_MASKS_16 : DEFAULT_MASKS_32;
        for (int c = 0; c < 3; ++c) masks[c] = defaults[c];
    }
    for (int c = 0; c < 3; ++c) layout->channels[c] = channelFor(masks[c]);
    return IMG_OK;
}

// Width, height and row order; false for sizes that describe no picture.
bool readSizes(const uint8_t* file, const HeaderKind& kind, BmpLayout* layout) {
    int64_t width, height;
    if (kind.coreSizes) {
        width = bmp::readLe16(file + bmp::OFFSET_CORE_WIDTH);
        height = bmp::readLe16(file + bmp::OFFSET_CORE_HEIGHT);
    } else {
        width = static_cast<int32_t>(bmp::readLe32(file + bmp::OFFSET_WIDTH));
        height = static_cast<int32_t>(bmp::readLe32(file + bmp::OFFSET_HEIGHT));
    }
    layout->topDown = height < 0;
    if (height < 0) height = -height;  // the most negative value stays out of range below
    if (width <= 0 || height <= 0 || height > INT32_MAX) return false;
    layout->width = static_cast<int32_t>(width);
    layout->height = static_cast<int32_t>(height);
    return true;
}

// Number of colour-table entries whose blue, green and red bytes lie inside
// the file (at most 256).
uint32_t paletteEntriesInFile(uint32_t size, uint32_t offset, uint32_t entryBytes) {
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(offset) + 3) return 0;
    uint32_t entries = (size - offset - 3) / entryBytes + 1;
    return entries < 256 ? entries : 256;
}

// Sizes of the image and the place of its pixel data. The file must hold
// every uncompressed pixel it names; the padding of the last row may be
// missing.
int readPlacement(const uint8_t* file, uint32_t size, const HeaderKind& kind, BmpLayout* layout) {
    const uint32_t dstStride = checkedStride(layout->width, 24);
    const uint32_t srcStride = checkedStride(layout->width, layout->bits);
    if (dstStride == 0 || srcStride == 0) return IMG_DAMAGED;
    const uint64_t pixelBytes = static_cast<uint64_t>(dstStride) * static_cast<uint32_t>(layout->height);
    if (pixelBytes > MAX_PIXEL_BYTES) return IMG_DAMAGED;
    const uint64_t offBits = bmp::readLe32(file + bmp::OFFSET_PIXELS);
    uint64_t sourceEnd = offBits;
    if (layout->encoding != BMP_RLE8) {
        const uint64_t usedLastRow = (static_cast<uint64_t>(layout->width) * layout->bits + 7) / 8;
        sourceEnd += static_cast<uint64_t>(srcStride) * static_cast<uint32_t>(layout->height - 1) + usedLastRow;
    }
    if (sourceEnd > size) return IMG_DAMAGED;

    layout->pixelStride = dstStride;
    layout->pixelBytes = static_cast<uint32_t>(pixelBytes);
    layout->pixelOffset = static_cast<uint32_t>(offBits);
    layout->sourceStride = srcStride;
    if (layout->bits == 8) {
        layout->paletteOffset = bmp::FILE_HEADER_BYTES + kind.bytes;
        layout->paletteEntryBytes = kind.paletteEntryBytes;
        layout->paletteEntries = paletteEntriesInFile(size, layout->paletteOffset, kind.paletteEntryBytes);
    }
    return IMG_OK;
}

}  // namespace

int readBmpLayout(const uint8_t* file, uint32_t size, BmpLayout* layout) {
    *layout = BmpLayout();
    if (size < 2 || bmp::readLe16(file + bmp::OFFSET_TYPE) != bmp::SIGNATURE) return IMG_NOT_BMP;
    if (size < bmp::OFFSET_INFO_SIZE + 4) return IMG_DAMAGED;
    layout->headerBytes = bmp::readLe32(file + bmp::OFFSET_INFO_SIZE);
    const HeaderKind* kind = findHeaderKind(layout->headerBytes);
    if (!kind) return IMG_BAD_HEADER;
    if (size < bmp::FILE_HEADER_BYTES + kind->bytes) return IMG_DAMAGED;
    layout->headerComplete = true;
    layout->bitCountOffset = kind->bitCountOffset;
    layout->bits = bmp::readLe16(file + kind->bitCountOffset);
    if (kind->compressions != COMPRESSION_NONE)
        layout->compression = bmp::readLe32(file + bmp::OFFSET_COMPRESSION);
    layout->os2Compression = kind->compressions == COMPRESSION_OS2;

    const CompressionRow* compression = findCompression(kind->compressions, layout->compression);
    if (compression && compression->otherFormat)
        return refuse(layout, IMG_BAD_COMPRESSION, BMP_COMPRESSION_UNSUPPORTED);
    const int column = bmp::depthIndex(layout->bits);
    if (column < 0) return IMG_BAD_DEPTH;
    const int encoding = compression ? compression->encodings[column] : NOT_TAKEN;
    if (encoding == NOT_TAKEN) {
        const bool elsewhere = compression && takenAtSomeDepth(*compression);
        return refuse(layout, IMG_BAD_COMPRESSION,
                      elsewhere ? BMP_COMPRESSION_FOR_DEPTH : BMP_COMPRESSION_UNSUPPORTED);
    }
    layout->encoding = static_cast<BmpEncoding>(encoding);
    const bool sizesValid = readSizes(file, *kind, layout);
    if (layout->topDown && layout->encoding == BMP_RLE8)
        return refuse(layout, IMG_BAD_COMPRESSION, BMP_COMPRESSION_TOP_DOWN);
    if (layout->encoding == BMP_MASKS16 || layout->encoding == BMP_MASKS32) {
        const int channels = readChannels(file, size, *compression, layout);
        if (channels != IMG_OK) return channels;
    }
    if (!sizesValid) return IMG_DAMAGED;
    return readPlacement(file, size, *kind, layout);
}

const char* bmpCompressionName(const BmpLayout& layout) {
    const CompressionFamily family = layout.os2Compression ? COMPRESSION_OS2 : COMPRESSION_WINDOWS;
    const CompressionRow* row = findCompression(family, layout.compression);
    return row ? row->name : nullptr;
}

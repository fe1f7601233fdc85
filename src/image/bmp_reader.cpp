// DibImage::load: reads a BMP file whole and converts its rows to 24 bits.
// The reader is narrow on purpose: it checks the signature and the bit
// count, takes the colour table from offset 54 whatever the headers say, and
// reads 16-bit pixels as 5-5-5 (bmp_layout.h has the table of fields). Beyond
// that it only makes sure that nothing is read outside the file, nothing is
// written outside the pixels, and no size wraps.
#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"

namespace {

// The largest pixel buffer: a loaded image must still fit the writer's
// 32-bit bfSize, which counts the 58 bytes of headers and trailer.
const uint64_t MAX_PIXEL_BYTES = 0xFFFFFFFFu - bmp::HEADERS_BYTES - bmp::TRAILER_BYTES;

// Zero bytes kept behind the file's own bytes. The preview hands the file's
// info header to the platform, which reads as much as that header declares:
// up to 124 bytes of header, then up to 256 colour entries or three bit
// masks. Behind a short file those reads land here instead of outside the
// buffer.
const uint32_t DRAWING_SLACK_BYTES = 2048;

struct SourceRows {
    const uint8_t* first;  // the bottom row in the file
    uint32_t stride;       // bytes from one source row to the next
    uint32_t bits;         // 8, 16, 24 or 32
};

bool isSupportedDepth(uint32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Row length in bytes for width pixels of bits each, computed wide so that
// it cannot wrap; 0 when it does not fit 32 bits.
uint32_t checkedStride(int32_t width, uint32_t bits) {
    uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) >> 5) * 4;
    return stride > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(stride);
}

// Number of colour-table entries whose blue, green and red bytes lie inside
// the file (at most 256).
uint32_t paletteEntriesInFile(uint32_t fileByteCount) {
    const uint32_t lastByte = bmp::OFFSET_COLOUR_TABLE + 2;
    if (fileByteCount <= lastByte) return 0;
    uint32_t entries = (fileByteCount - lastByte - 1) / bmp::COLOUR_ENTRY_BYTES + 1;
    return entries < 256 ? entries : 256;
}

// Palette index to blue, green, red; false when a pixel names an entry that
// the file does not hold.
bool convert8(const SourceRows& src, const uint8_t* palette, uint32_t entries, int32_t width,
              int32_t height, uint8_t* dst, uint32_t dstStride) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src.first + static_cast<size_t>(y) * src.stride;
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t index = in[x];
            if (index >= entries) return false;
            const uint8_t* entry = palette + bmp::COLOUR_ENTRY_BYTES * index;
            out[0] = entry[0];
            out[1] = entry[1];
            out[2] = entry[2];
            out += 3;
        }
    }
    return true;
}

// 5-5-5 words: the top bit is ignored and the low three bits stay zero.
void convert16(const SourceRows& src, int32_t width, int32_t height, uint8_t* dst,
               uint32_t dstStride) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src.first + static_cast<size_t>(y) * src.stride;
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = bmp::readLe16(in + 2 * x);
            out[0] = static_cast<uint8_t>((p & 0x1F) << 3);
            out[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
            out[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
            out += 3;
        }
    }
}

// Blue, green, red copied; the fourth byte is ignored.
void convert32(const SourceRows& src, int32_t width, int32_t height, uint8_t* dst,
               uint32_t dstStride) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src.first + static_cast<size_t>(y) * src.stride;
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            in += 4;
            out += 3;
        }
    }
}

}  // namespace

int DibImage::load(const char* path) {
    OsFile file;
    uint64_t size = 0;
    if (!openForRead(path, &file, &size)) return IMG_FILE_ERROR;

    freeBlock(fileBytes);
    fileBytes = nullptr;
    fileByteCount = 0;
    fileHeader = nullptr;
    infoHeader = nullptr;
    if (size > 0xFFFFFFFFu - DRAWING_SLACK_BYTES) {
        closeFile(file);
        return IMG_DAMAGED;
    }
    if (size > 0) {
        fileBytes = allocZeroed(static_cast<uint32_t>(size) + DRAWING_SLACK_BYTES);
        if (!fileBytes) {
            closeFile(file);
            return IMG_NO_MEMORY;
        }
        fileByteCount = static_cast<uint32_t>(size);
        // A short read leaves the missing bytes zero, as allocated.
        readFile(file, fileBytes, fileByteCount);
    }
    closeFile(file);
    return decodeFileBytes();
}

int DibImage::decodeFileBytes() {
    fileHeader = fileBytes;
    infoHeader = fileByteCount >= bmp::HEADERS_BYTES ? fileBytes + bmp::FILE_HEADER_BYTES : nullptr;

    if (fileByteCount < 2 || bmp::readLe16(fileBytes + bmp::OFFSET_TYPE) != bmp::SIGNATURE)
        return IMG_NOT_BMP;
    if (!infoHeader) return IMG_DAMAGED;
    const uint32_t bits = bmp::readLe16(fileBytes + bmp::OFFSET_BIT_COUNT);
    if (!isSupportedDepth(bits)) return IMG_BAD_DEPTH;

    // Every size is checked here, before anything is allocated.
    const int32_t newWidth = static_cast<int32_t>(bmp::readLe32(fileBytes + bmp::OFFSET_WIDTH));
    const int32_t newHeight = static_cast<int32_t>(bmp::readLe32(fileBytes + bmp::OFFSET_HEIGHT));
    if (newWidth <= 0 || newHeight <= 0) return IMG_DAMAGED;
    const uint32_t dstStride = checkedStride(newWidth, 24);
    const uint32_t srcStride = checkedStride(newWidth, bits);
    if (dstStride == 0 || srcStride == 0) return IMG_DAMAGED;
    const uint64_t newPixelBytes = static_cast<uint64_t>(dstStride) * static_cast<uint32_t>(newHeight);
    if (newPixelBytes > MAX_PIXEL_BYTES) return IMG_DAMAGED;
    // The source must hold every pixel it names; the padding of the last row
    // may be missing.
    const uint64_t offBits = bmp::readLe32(fileBytes + bmp::OFFSET_PIXELS);
    const uint64_t usedLastRow = (static_cast<uint64_t>(newWidth) * bits + 7) / 8;
    const uint64_t sourceEnd =
        offBits + static_cast<uint64_t>(srcStride) * static_cast<uint32_t>(newHeight - 1) + usedLastRow;
    if (sourceEnd > fileByteCount) return IMG_DAMAGED;

    uint8_t* converted = allocZeroed(static_cast<uint32_t>(newPixelBytes));
    if (!converted) return IMG_NO_MEMORY;
    const SourceRows src = {fileBytes + offBits, srcStride, bits};
    bool complete = true;
    switch (bits) {
        case 8:
            complete = convert8(src, fileBytes + bmp::OFFSET_COLOUR_TABLE,
                                paletteEntriesInFile(fileByteCount), newWidth, newHeight,
                                converted, dstStride);
            break;
        case 16:
            convert16(src, newWidth, newHeight, converted, dstStride);
            break;
        case 24: {
            // The rows are already in the buffer's layout, padding included.
            const uint64_t available = fileByteCount - offBits;
            memcpy(converted, src.first, available < newPixelBytes ? available : newPixelBytes);
            break;
        }
        case 32:
            convert32(src, newWidth, newHeight, converted, dstStride);
            break;
    }
    if (!complete) {
        freeBlock(converted);
        return IMG_DAMAGED;
    }

    freeBlock(pixels);
    pixels = converted;
    width = newWidth;
    height = newHeight;
    pixelBytes = static_cast<uint32_t>(newPixelBytes);
    bmp::writeLe16(fileBytes + bmp::OFFSET_BIT_COUNT, 24);
    return IMG_OK;
}

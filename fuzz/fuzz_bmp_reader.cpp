// Fuzz target for the BMP reader: any bytes, taken as a whole file, must
// either decode into an image that keeps its invariants or fail with one of
// the reader's codes, without reading or writing outside a buffer. Decoded
// a band of rows at a time from windows of the file, as the batch tool
// reads it, they must give the same result and the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "image/bmp_rows.h"
#include "image/dib_image.h"
#include "fuzz_check.h"

namespace {

// The image against the header check of the bytes it was read from.
void checkLoadedImage(const DibImage& image, const uint8_t* data, size_t size) {
    require(image.pixels != nullptr && image.width > 0 && image.height > 0);
    require(image.pixelBytes == dibStride(image.width, 24) * static_cast<uint32_t>(image.height));
    require(image.infoHeader == image.fileBytes + bmp::FILE_HEADER_BYTES);
    BmpLayout layout;
    require(readBmpLayout(data, static_cast<uint32_t>(size), &layout) == IMG_OK);
    require(layout.width == image.width && layout.height == image.height);
    // Only the bit count of the kept file changed.
    require(bmp::readLe16(image.fileBytes + layout.bitCountOffset) == 24);
    require(memcmp(image.fileBytes, data, layout.bitCountOffset) == 0);
    require(memcmp(image.fileBytes + layout.bitCountOffset + 2, data + layout.bitCountOffset + 2,
                   size - layout.bitCountOffset - 2) == 0);
    // Touch both ends of the pixels so that a short buffer shows.
    volatile uint8_t first = image.pixels[0];
    volatile uint8_t last = image.pixels[image.pixelBytes - 1];
    (void)first;
    (void)last;
}

// A copy of count bytes from at in a block of exactly that size, so that a
// read beyond the window is a read beyond a block.
uint8_t* exactCopy(const uint8_t* at, uint32_t count) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(count > 0 ? count : 1));
    require(copy != nullptr);
    memcpy(copy, at, count);
    return copy;
}

// One band from its own window: the band's rows, or the RLE8 stream in
// chunks of the least size from where it stands.
BmpRowsResult decodeBand(BmpRowDecoder& rows, const uint8_t* data, uint32_t size, int32_t first, int32_t end,
                         uint8_t* dst) {
    const BmpLayout& layout = *rows.layout;
    const uint32_t stride = dibStride(layout.width, 24);
    if (layout.encoding != BMP_RLE8) {
        const BmpByteRange range = bmpRowsRange(layout, size, first, end);
        uint8_t* window = exactCopy(data + range.offset, range.count);
        rows.setSource(window, range.offset, range.count);
        const BmpRowsResult result = rows.decodeRows(first, end, dst, stride);
        free(window);
        return result;
    }
    const uint32_t CHUNK = 258;
    for (;;) {
        const uint32_t at = rows.rle.next;
        const uint32_t count = size - at < CHUNK ? size - at : CHUNK;
        uint8_t* window = exactCopy(data + at, count);
        rows.setSource(window, at, count);
        const BmpRowsResult result = rows.decodeRows(first, end, dst, stride);
        free(window);
        if (result != BMP_ROWS_NEED_BYTES) return result;
        require(rows.rle.next > at || count < CHUNK);
    }
}

// The picture band by band (bandRows rows each) against the whole file's
// decode (code, and image when it is IMG_OK).
void checkBandedDecode(const uint8_t* data, uint32_t size, int32_t bandRows, int code, const DibImage& image) {
    BmpLayout layout;
    if (readBmpLayout(data, size, &layout) != IMG_OK) return;
    const uint32_t headBytes = size < bmp::LAYOUT_BYTES ? size : bmp::LAYOUT_BYTES;
    uint8_t* head = exactCopy(data, headBytes);
    const uint32_t stride = dibStride(layout.width, 24);
    uint8_t* band = static_cast<uint8_t*>(calloc(static_cast<size_t>(stride) * bandRows, 1));
    require(band != nullptr);
    BmpRowDecoder rows;
    rows.start(layout, head, size);
    BmpRowsResult result = BMP_ROWS_DONE;
    for (int32_t first = 0; first < layout.height && result == BMP_ROWS_DONE; first += bandRows) {
        const int32_t end = first + bandRows < layout.height ? first + bandRows : layout.height;
        result = decodeBand(rows, data, size, first, end, band);
        if (result == BMP_ROWS_DONE && code == IMG_OK)
            require(memcmp(band, image.pixels + static_cast<size_t>(first) * stride,
                           static_cast<size_t>(end - first) * stride) == 0);
    }
    require((result == BMP_ROWS_DONE) == (code == IMG_OK));
    free(band);
    free(head);
}

bool isReaderFailure(int code) {
    return code == IMG_NOT_BMP || code == IMG_BAD_HEADER || code == IMG_BAD_COMPRESSION ||
           code == IMG_BAD_DEPTH || code == IMG_BAD_MASKS || code == IMG_DAMAGED ||
           code == IMG_NO_MEMORY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24) || describesMorePixels(data, size, MAX_FUZZ_PIXELS)) return 0;
    DibImage image;
    if (size > 0) {
        image.fileBytes = allocZeroed(static_cast<uint32_t>(size));
        require(image.fileBytes != nullptr);
        memcpy(image.fileBytes, data, size);
        image.fileByteCount = static_cast<uint32_t>(size);
    }
    int code = image.decodeFileBytes();
    if (code == IMG_OK)
        checkLoadedImage(image, data, size);
    else
        require(isReaderFailure(code) && image.pixels == nullptr);
    // The band height from the input's last byte: one row to several.
    if (code != IMG_NO_MEMORY && size > 0)
        checkBandedDecode(data, static_cast<uint32_t>(size), 1 + data[size - 1] % 5, code, image);
    image.release();
    return 0;
}

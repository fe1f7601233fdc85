// Fuzz target for the BMP reader: any bytes, taken as a whole file, must
// either decode into an image that keeps its invariants or fail with one of
// the reader's codes, without reading or writing outside a buffer. Decoded
// a band of rows at a time from windows of the file, as the batch tool
// reads it, they must give the same result and the same pixels. A picture
// larger than MAX_FUZZ_PIXELS, which an RLE8 stream of a few bytes can
// describe, is not decoded whole: only the bands band_choice.h chooses.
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
#include "banded_decode.h"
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

// The picture band by band (bandRows rows each) against the whole file's
// decode: the same pixels in every band, and a failure where it failed.
void checkBandedDecode(const uint8_t* data, uint32_t size, const BmpLayout& layout, int32_t bandRows, int code,
                       const DibImage& image) {
    const BmpRowsResult result =
        decodeChosenBands(data, size, layout, bandRows, [&](int32_t first, int32_t end, const uint8_t* pixels) {
            if (code == IMG_OK)
                require(memcmp(pixels, image.pixels + static_cast<size_t>(first) * layout.pixelStride,
                               static_cast<size_t>(end - first) * layout.pixelStride) == 0);
        });
    require((result == BMP_ROWS_DONE) == (code == IMG_OK));
}

bool isReaderFailure(int code) {
    return code == IMG_NOT_BMP || code == IMG_BAD_HEADER || code == IMG_BAD_COMPRESSION ||
           code == IMG_BAD_DEPTH || code == IMG_BAD_MASKS || code == IMG_DAMAGED ||
           code == IMG_NO_MEMORY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    const uint32_t fileSize = static_cast<uint32_t>(size);
    // The band height from the input's last byte: one row to several.
    const int32_t bandRows = size > 0 ? 1 + data[size - 1] % 5 : 1;
    BmpLayout layout;
    const int checked = readBmpLayout(data, fileSize, &layout);
    if (checked == IMG_OK && !isSmallPicture(layout)) {
        // Whole, its cost would grow with the picture: the chosen bands only.
        decodeChosenBands(data, fileSize, layout, bandRows, [](int32_t, int32_t, const uint8_t*) {});
        return 0;
    }
    DibImage image;
    if (size > 0) {
        image.fileBytes = allocZeroed(fileSize);
        require(image.fileBytes != nullptr);
        memcpy(image.fileBytes, data, size);
        image.fileByteCount = fileSize;
    }
    const int code = image.decodeFileBytes();
    if (code == IMG_OK)
        checkLoadedImage(image, data, size);
    else
        require(isReaderFailure(code) && image.pixels == nullptr);
    if (checked == IMG_OK && code != IMG_NO_MEMORY) checkBandedDecode(data, fileSize, layout, bandRows, code, image);
    image.release();
    return 0;
}

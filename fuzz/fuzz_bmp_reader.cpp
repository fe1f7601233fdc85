// Fuzz target for the BMP reader: any bytes, taken as a whole file, must
// either decode into an image that keeps its invariants or fail with one of
// the reader's codes, without reading or writing outside a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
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
    image.release();
    return 0;
}

// Fuzz target for the BMP reader: any bytes, taken as a whole file, must
// either decode into an image that keeps its invariants or fail with one of
// the reader's codes, without reading or writing outside a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"
#include "fuzz_check.h"

namespace {

void checkLoadedImage(const DibImage& image) {
    require(image.pixels != nullptr && image.width > 0 && image.height > 0);
    require(image.pixelBytes == dibStride(image.width, 24) * static_cast<uint32_t>(image.height));
    require(image.infoHeader == image.fileBytes + bmp::FILE_HEADER_BYTES);
    require(bmp::readLe16(image.fileBytes + bmp::OFFSET_BIT_COUNT) == 24);
    // Touch both ends of the pixels so that a short buffer shows.
    volatile uint8_t first = image.pixels[0];
    volatile uint8_t last = image.pixels[image.pixelBytes - 1];
    (void)first;
    (void)last;
}

bool isReaderFailure(int code) {
    return code == IMG_NOT_BMP || code == IMG_BAD_DEPTH || code == IMG_DAMAGED ||
           code == IMG_NO_MEMORY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    DibImage image;
    if (size > 0) {
        image.fileBytes = allocZeroed(static_cast<uint32_t>(size));
        require(image.fileBytes != nullptr);
        memcpy(image.fileBytes, data, size);
        image.fileByteCount = static_cast<uint32_t>(size);
    }
    int code = image.decodeFileBytes();
    if (code == IMG_OK)
        checkLoadedImage(image);
    else
        require(isReaderFailure(code) && image.pixels == nullptr);
    image.release();
    return 0;
}

// DibImage::save: an uncompressed 24-bit BMP with a fresh header, laid out as
// in bmp_layout.h: 54 bytes of headers, the pixel rows as they are, and four
// zero bytes that bfSize counts. The file goes through ReplacingFile, so a
// write that fails midway leaves the old file in place.
#include "common/replacing_file.h"
#include "common/result_codes.h"
#include "image/bmp_writer.h"
#include "image/dib_image.h"

void fillBmpHeaders(uint8_t* header, int32_t width, int32_t height) {
    const uint32_t pixelBytes = dibStride(width, 24) * static_cast<uint32_t>(height);
    bmp::writeLe16(header + bmp::OFFSET_TYPE, bmp::SIGNATURE);
    bmp::writeLe32(header + bmp::OFFSET_FILE_SIZE, pixelBytes + bmp::HEADERS_BYTES + bmp::TRAILER_BYTES);
    bmp::writeLe32(header + bmp::OFFSET_PIXELS, bmp::HEADERS_BYTES);
    bmp::writeLe32(header + bmp::OFFSET_INFO_SIZE, bmp::INFO_HEADER_BYTES);
    bmp::writeLe32(header + bmp::OFFSET_WIDTH, static_cast<uint32_t>(width));
    bmp::writeLe32(header + bmp::OFFSET_HEIGHT, static_cast<uint32_t>(height));
    bmp::writeLe16(header + bmp::OFFSET_PLANES, 1);
    bmp::writeLe16(header + bmp::OFFSET_BIT_COUNT, 24);
}

int DibImage::save(const char* path) const {
    if (!pixels) return IMG_NO_DATA;
    const uint32_t rowBytes = dibStride(width, 24) * static_cast<uint32_t>(height);

    uint8_t header[bmp::HEADERS_BYTES] = {};
    fillBmpHeaders(header, width, height);
    const uint8_t trailer[bmp::TRAILER_BYTES] = {};

    // Save replaces whatever file is there: the save dialog has asked.
    const WriteRules replaceAny = {true, false};
    ReplacingFile out;
    if (out.begin(path, replaceAny) != IMG_OK) return IMG_FILE_ERROR;
    bool ok = out.write(header, sizeof header) && out.write(pixels, rowBytes) &&
              out.write(trailer, sizeof trailer);
    if (!ok) {
        out.abandon();
        return IMG_FILE_ERROR;
    }
    return out.commit() == IMG_OK ? IMG_OK : IMG_FILE_ERROR;
}

// DibImage::load: reads a BMP file whole, checks its headers (bmp_header.cpp)
// and converts its rows to 24 bits (bmp_rows.cpp). bmp_layout.h has the
// table of fields. Nothing is read outside the file, nothing is written
// outside the pixels, and no size wraps. A file that cannot be read whole
// fails.
#include "common/os.h"
#include "common/read_result_code.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "image/bmp_rows.h"
#include "image/dib_image.h"

int DibImage::load(const char* path) {
    OsFile file;
    uint64_t size = 0;
    if (openForRead(path, &file, &size) != OPEN_DONE) return IMG_FILE_ERROR;

    freeBlock(fileBytes);
    fileBytes = nullptr;
    fileByteCount = 0;
    fileHeader = nullptr;
    infoHeader = nullptr;
    if (size > 0xFFFFFFFFu) {
        closeFile(file);
        return IMG_DAMAGED;
    }
    if (size > 0) {
        fileBytes = allocZeroed(static_cast<uint32_t>(size));
        if (!fileBytes) {
            closeFile(file);
            return IMG_NO_MEMORY;
        }
        fileByteCount = static_cast<uint32_t>(size);
        // The whole file as it was when opened, or nothing of it.
        const int read = readResultCode(readFile(file, fileBytes, fileByteCount));
        if (read != IMG_OK) {
            closeFile(file);
            freeBlock(fileBytes);
            fileBytes = nullptr;
            fileByteCount = 0;
            return read;
        }
    }
    closeFile(file);
    return decodeFileBytes();
}

int DibImage::decodeFileBytes() {
    fileHeader = fileBytes;
    BmpLayout layout;
    const int checked = readBmpLayout(fileBytes, fileByteCount, &layout);
    infoHeader = layout.headerComplete ? fileBytes + bmp::FILE_HEADER_BYTES : nullptr;
    if (checked != IMG_OK) return checked;

    // The new pixels replace the old ones only once they are complete.
    uint8_t* converted = allocZeroed(layout.pixelBytes);
    if (!converted) return IMG_NO_MEMORY;
    BmpRowDecoder rows;
    rows.start(layout, fileBytes, fileByteCount);
    rows.setSource(fileBytes, 0, fileByteCount);
    if (rows.decodeRows(0, layout.height, converted, layout.pixelStride) != BMP_ROWS_DONE) {
        freeBlock(converted);
        return IMG_DAMAGED;
    }

    freeBlock(pixels);
    pixels = converted;
    width = layout.width;
    height = layout.height;
    pixelBytes = layout.pixelBytes;
    bmp::writeLe16(fileBytes + layout.bitCountOffset, 24);
    return IMG_OK;
}

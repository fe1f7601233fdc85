/*
 * Starts the image empty and returns it to that state; infoHeader and fileHeader are only cleared,
 * as they point into fileBytes, which is freed once.
 */
#include "image/dib_image.h"

#include "common/os.h"

DibImage::DibImage()
    : pixels(nullptr),
      width(0),
      height(0),
      pixelBytes(0),
      infoHeader(nullptr),
      fileBytes(nullptr),
      fileHeader(nullptr),
      fileByteCount(0) {}

void DibImage::release() {
    width = 0;
    height = 0;
    pixelBytes = 0;
    freeBlock(pixels);
    pixels = nullptr;
    freeBlock(fileBytes);
    fileBytes = nullptr;
    fileByteCount = 0;
    fileHeader = nullptr;
    infoHeader = nullptr;
}

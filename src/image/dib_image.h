// The one in-memory image: 24-bit bottom-up rows of blue, green, red, each
// row padded to dibStride(width, 24) bytes, plus the whole file it was read
// from, with its info header (bit count patched to 24).
#pragma once

#include <cstdint>

// Bytes per row of a device-independent bitmap: the row length in bits
// rounded up to a multiple of 32, in unsigned 32-bit arithmetic. Exact for
// every picture the header check accepts (readBmpLayout refuses a width
// whose row length in bits does not fit 32 bits); a wider width wraps.
inline uint32_t dibStride(int32_t width, uint32_t bits) {
    return ((static_cast<uint32_t>(width) * bits + 31) >> 5) * 4;
}

class DibImage {
public:
    DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // Frees both buffers and empties every field. Safe on an empty image and
    // more than once.
    void release();

    // Reads a BMP of one of the depths of bmp::DEPTHS (bmp_reader.cpp).
    // IMG_OK, IMG_FILE_ERROR, IMG_NO_MEMORY, IMG_READ_FAILED or
    // IMG_FILE_CHANGED when the file cannot be read whole, or a refusal of
    // the file from readBmpLayout (bmp_header.h), or IMG_DAMAGED for pixel
    // data that names what the file does not hold. On failure pixels, width, height and pixelBytes are as
    // they were; fileBytes holds the file that failed, if it was read whole.
    int load(const char* path);
    // Decodes fileBytes (fileByteCount bytes) as load does after reading.
    int decodeFileBytes();

    // Writes the pixels as an uncompressed 24-bit BMP (bmp_writer.cpp),
    // replacing path only once the new file is complete. IMG_OK,
    // IMG_FILE_ERROR or IMG_NO_DATA.
    int save(const char* path) const;

    uint8_t* pixels;        // owned; pixelBytes bytes
    int32_t width;
    int32_t height;
    uint32_t pixelBytes;    // dibStride(width, 24) × height
    uint8_t* infoHeader;    // view into fileBytes at offset 14; null unless a known header lies there whole
    uint8_t* fileBytes;     // owned; the complete file as read
    uint8_t* fileHeader;    // view into fileBytes at offset 0
    uint32_t fileByteCount; // bytes of the file in fileBytes
};

// A PNG file read through libpng (png_codec.h), rows in order from the
// top, with the tool's result codes: the decoder reads the open file from
// its start through a buffer of its own, and can start again from there.
//
//   PngInput png;
//   if (png.open(file, fileSize, limits) == IMG_OK) png.readRows(rows, count, stride), ..., png.finish();
//   png.release();
#pragma once

#include <cstdint>

#include "common/os.h"
#include "png/png_codec.h"

// Bytes of the file read at a time.
const uint32_t PNG_READ_BUFFER_BYTES = 64u << 10;

class PngInput {
public:
    PngInput();
    PngInput(const PngInput&) = delete;
    PngInput& operator=(const PngInput&) = delete;

    // Reads file, of fileSize bytes, from its start through its header and
    // the chunks before the pixel data. IMG_OK with facts filled;
    // IMG_PNG_DAMAGED (message() says libpng's words); IMG_PNG_16_BIT;
    // IMG_PNG_CHUNKS_TOO_LARGE; IMG_READ_FAILED or IMG_FILE_CHANGED when the
    // file cannot be read as it was opened; IMG_NO_MEMORY. Opening again
    // starts from the file's start.
    int open(OsFile file, uint32_t fileSize, const PngLimits& limits);
    // The next count rows (not interlaced), one byte a sample.
    int readRows(uint8_t* rows, uint32_t count, size_t stride);
    // The whole interlaced picture: facts.height rows of stride bytes.
    int readImage(uint8_t* image, size_t stride);
    // Reads on through IEND, after the last row.
    int finish();
    // The kept chunks read so far, in the file's order; valid until the
    // next call.
    size_t chunks(const PngChunk** list);
    // libpng's words for IMG_PNG_DAMAGED.
    const char* message() const;
    // Frees the decoder; the file stays open (it is the caller's).
    void release();

    // Bytes of a row as readRows gives it.
    uint32_t rowBytes() const;

    PngFacts facts;  // valid once open gave IMG_OK

private:
    static int readBytes(void* context, uint8_t* dest, size_t count);
    int refill();
    int resultOf(int codecResult) const;

    OsFile file;
    uint32_t fileSize;
    uint32_t bufferOffset;  // file offset of buffer[0]
    uint32_t bufferBytes;
    uint32_t bufferNext;    // next byte of the buffer to hand out
    int readFailure;        // IMG_OK, or why the file could not be read
    uint8_t* buffer;
    PngDecoder* decoder;
};

// Samples a pixel of colourType holds.
uint32_t pngChannels(int colourType);

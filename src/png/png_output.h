// A PNG file written through libpng (png_codec.h) into a ReplacingFile,
// rows in order from the top, with the tool's result codes. Its bytes go
// out through a buffer of its own, in large writes.
//
//   PngOutput png;
//   result = png.begin(&out, form, chunks, count);
//   ... png.writeRows(rows, n, stride) ...; png.finish(trailingChunks, count);
//   png.release();
//
// A picture whose rows the tool compresses itself (idat_stream.h) goes
// begin, writeChunk for each IDAT chunk, then finishAfterIdat.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/replacing_file.h"
#include "png/png_codec.h"

// Bytes gathered before they go to the file.
const uint32_t PNG_WRITE_BUFFER_BYTES = 256u << 10;

class PngOutput {
public:
    PngOutput();
    PngOutput(const PngOutput&) = delete;
    PngOutput& operator=(const PngOutput&) = delete;

    // Writes the signature and every chunk up to the pixel data, the given
    // chunks that stood before it among them. IMG_OK; IMG_FILE_ERROR when the
    // output takes no more; IMG_NO_MEMORY.
    int begin(ReplacingFile* out, const PngForm& form, const PngChunk* chunks, size_t count);
    // The next count rows; stride may be negative, for rows held bottom row first.
    int writeRows(const uint8_t* rows, uint32_t count, ptrdiff_t stride);
    // The given chunks that stood after the pixel data, IEND, and what the
    // buffer holds.
    int finish(const PngChunk* chunks, size_t count);
    // One chunk of size bytes of data, framed by libpng.
    int writeChunk(const uint8_t name[4], const uint8_t* data, uint32_t size);
    // After IDAT chunks written through writeChunk: the given chunks that
    // stood after the pixel data, IEND, and what the buffer holds.
    int finishAfterIdat(const PngChunk* chunks, size_t count);
    void release();

    // Bytes handed to the output so far.
    uint64_t written() const { return sent; }

private:
    static int writeBytes(void* context, const uint8_t* data, size_t count);
    bool sendBuffer();
    int resultOf(int codecResult) const;

    ReplacingFile* out;
    uint8_t* buffer;
    uint32_t held;
    uint64_t sent;
    PngEncoder* encoder;
};

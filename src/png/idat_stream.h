// The one zlib stream of a PNG's pixel data, made of pieces compressed on
// their own (png_pieces.h), laid in IDAT chunks of IDAT_CHUNK_BYTES
// through libpng's png_write_chunk (PngOutput::writeChunk): the zlib
// header first, each piece as it comes, in order, and at the end the
// Adler-32 of the whole data, combined from the pieces' own. The cut into
// chunks depends only on the stream's bytes.
//
//   IdatStream idat;
//   result = idat.begin(&png, level, strategy);
//   ... idat.add(compressed, bytes, adler, dataBytes) ...; idat.finish();
//   idat.release();
#pragma once

#include <cstdint>

#include "png/png_output.h"

// The data of every IDAT chunk but the last.
const uint32_t IDAT_CHUNK_BYTES = 64u << 10;

class IdatStream {
public:
    IdatStream();
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    // Starts the stream with the header zlib writes for level and strategy.
    // IMG_OK or IMG_NO_MEMORY.
    int begin(PngOutput* png, int level, int strategy);
    // The next piece: bytes compressed bytes, of dataBytes of data whose
    // Adler-32 is adler. IMG_OK, or PngOutput's failure.
    int add(const uint8_t* compressed, uint32_t bytes, uint32_t adler, uint32_t dataBytes);
    // The Adler-32 and the last chunk.
    int finish();
    void release();

private:
    int put(const uint8_t* data, uint32_t bytes);

    PngOutput* png;
    uint8_t* chunk;  // IDAT_CHUNK_BYTES; held of them gathered
    uint32_t held;
    uint32_t adler;
};

/*
 * Gathers compressed bytes in one buffer and sends it to the PNG output as IDAT chunks. begin must
 * come first, add takes the pieces in data order, and finish appends the checksum and writes what
 * is left.
 */
#include "png/idat_stream.h"

#include <cstring>

#include <zlib.h>

#include "common/os.h"
#include "common/result_codes.h"
#include "png/png_pieces.h"

namespace {

const uint8_t IDAT_NAME[4] = {'I', 'D', 'A', 'T'};

}  // namespace

IdatStream::IdatStream() : png(nullptr), chunk(nullptr), held(0), adler(0) {}

int IdatStream::begin(PngOutput* output, int level, int strategy) {
    release();
    png = output;
    held = 0;
    adler = adler32(0, nullptr, 0);
    chunk = allocZeroed(IDAT_CHUNK_BYTES);
    if (!chunk) return IMG_NO_MEMORY;
    uint8_t header[2];
    pngZlibHeader(level, strategy, header);
    return put(header, sizeof header);
}

int IdatStream::put(const uint8_t* data, uint32_t bytes) {
    while (bytes > 0) {
        // A full buffer is written only when more bytes come, so finish has a last chunk that is
        // not empty. With 65534 bytes held, the 4-byte trailer fills 2, sends the chunk and leaves
        // 2.
        if (held == IDAT_CHUNK_BYTES) {
            const int written = png->writeChunk(IDAT_NAME, chunk, held);
            if (written != IMG_OK) return written;
            held = 0;
        }
        const uint32_t room = IDAT_CHUNK_BYTES - held;
        const uint32_t step = bytes < room ? bytes : room;
        memcpy(chunk + held, data, step);
        held += step;
        data += step;
        bytes -= step;
    }
    return IMG_OK;
}

int IdatStream::add(const uint8_t* compressed, uint32_t bytes, uint32_t pieceAdler, uint32_t dataBytes) {
    // The combination needs the piece's uncompressed length, not its compressed one.
    adler = adler32_combine(adler, pieceAdler, static_cast<z_off_t>(dataBytes));
    return put(compressed, bytes);
}

int IdatStream::finish() {
    // The zlib format stores this checksum most significant byte first.
    const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    const int put = this->put(trailer, sizeof trailer);
    return put == IMG_OK ? png->writeChunk(IDAT_NAME, chunk, held) : put;
}

void IdatStream::release() {
    freeBlock(chunk);
    chunk = nullptr;
    held = 0;
}

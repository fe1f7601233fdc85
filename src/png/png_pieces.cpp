#include "png/png_pieces.h"

#include <cstring>

#include "common/result_codes.h"

uint32_t pngPieceBound(uint32_t bytes) {
    // A sync flush adds an empty stored block (5 bytes at most), which the
    // zlib format's 6 bytes of header and trailer left out more than cover;
    // the rest is room to spare.
    return static_cast<uint32_t>(compressBound(bytes)) + 16;
}

// As deflate.c makes it: the method and window, the level's two bits, and
// the check that makes the pair a multiple of 31.
void pngZlibHeader(int level, int strategy, uint8_t header[2]) {
    unsigned levelFlags = 3;
    if (strategy >= Z_HUFFMAN_ONLY || level < 2)
        levelFlags = 0;
    else if (level < 6)
        levelFlags = 1;
    else if (level == 6)
        levelFlags = 2;
    unsigned bits = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | levelFlags << 6;
    bits += 31 - bits % 31;
    header[0] = static_cast<uint8_t>(bits >> 8);
    header[1] = static_cast<uint8_t>(bits);
}

PngPieceDeflater::PngPieceDeflater() : stream(), ready(false) {}

int PngPieceDeflater::setUp(int level, int strategy) {
    release();
    memset(&stream, 0, sizeof stream);
    const int made = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    if (made == Z_MEM_ERROR) return IMG_NO_MEMORY;
    if (made != Z_OK) return IMG_FILE_ERROR;
    ready = true;
    return IMG_OK;
}

int PngPieceDeflater::compress(const PngPiece& piece, uint8_t* out, uint32_t room, uint32_t* written) {
    *written = 0;
    if (!ready || deflateReset(&stream) != Z_OK) return IMG_FILE_ERROR;
    if (piece.dictionaryBytes > 0 &&
        deflateSetDictionary(&stream, piece.dictionary, piece.dictionaryBytes) != Z_OK)
        return IMG_FILE_ERROR;
    stream.next_in = const_cast<Bytef*>(piece.data);
    stream.avail_in = piece.bytes;
    stream.next_out = out;
    stream.avail_out = room;
    const int result = deflate(&stream, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
    // All of the piece went in, and the flush completed with room to spare
    // (a full output buffer could hide an unfinished flush).
    const bool done = piece.last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out > 0;
    if (!done || stream.avail_in != 0) return IMG_FILE_ERROR;
    *written = room - stream.avail_out;
    return IMG_OK;
}

void PngPieceDeflater::release() {
    if (ready) deflateEnd(&stream);
    ready = false;
}

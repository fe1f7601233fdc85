// A PNG's filtered rows compressed in pieces side by side, each on its own
// thread, as parallel gzip tools do: a piece is raw deflate (no header of
// its own) primed with the last 32 KiB of the data before it as preset
// dictionary, ended by a flush that leaves it on a byte boundary, the
// picture's last piece finished. Laid end to end behind one zlib header
// and followed by the Adler-32 of all the data (idat_stream.h), the pieces
// are one zlib stream, and its bytes do not depend on how many threads
// made them.
//
//   PngPieceDeflater deflater;
//   if (deflater.setUp(level, strategy) == IMG_OK)
//       deflater.compress(piece, out, room, &written), ...;
//   deflater.release();
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

// Filtered data a piece holds at most, in whole rows, unless a row alone is
// larger: big enough that the dictionary's hand-over and the flush cost
// little (a few bytes in 256 KiB), small enough that a 12 Mpx picture
// gives a hundred and more pieces to share among the threads.
const uint32_t PNG_PIECE_BYTES = 256u << 10;
// A picture of fewer pieces, one, is left to libpng's own writer: it has
// nothing to share among threads, libpng's one stream costs the same, and
// such pictures (at most 256 KiB of filtered rows, some 87,000 pixels of
// RGB) keep the bytes libpng always gave them. Three pieces of a
// photograph (700 x 372) took 0.11 s on three processors against
// libpng's 0.165 s (docs/performance.md, "PNG outputs in pieces").
const uint32_t PNG_LEAST_PIECES = 2;
// deflate's window: the most of the data before a piece that its matches reach.
const uint32_t PNG_DICTIONARY_BYTES = 32u << 10;
// What zlib allocates for one deflate stream at the window and memory
// level the tool uses (15 and 8: zlib.h's formula), and its own record.
const uint32_t PNG_DEFLATER_BYTES = (1u << 17) + (1u << 17) + (8u << 10);

// One piece to compress: its data, what came before it, and whether it is
// the picture's last.
struct PngPiece {
    const uint8_t* dictionary;  // the last dictionaryBytes of the data before the piece
    uint32_t dictionaryBytes;   // 0 for the picture's first piece
    const uint8_t* data;
    uint32_t bytes;
    bool last;
};

// Room that always holds a piece of bytes bytes compressed: zlib's bound
// for its own format, which is larger than raw deflate by the header and
// trailer, plus the flush's few bytes.
uint32_t pngPieceBound(uint32_t bytes);

// The two bytes of the zlib header that zlib itself writes for a stream of
// level and strategy with a window of 15 bits and no preset dictionary.
void pngZlibHeader(int level, int strategy, uint8_t header[2]);

class PngPieceDeflater {
public:
    PngPieceDeflater();
    PngPieceDeflater(const PngPieceDeflater&) = delete;
    PngPieceDeflater& operator=(const PngPieceDeflater&) = delete;

    // A raw deflate stream of zlib's level, memory level 8, window 15 bits
    // and strategy. IMG_OK or IMG_NO_MEMORY.
    int setUp(int level, int strategy);
    // piece compressed into out, which has room bytes (pngPieceBound of
    // the piece at least); written says how many. IMG_OK; IMG_FILE_ERROR
    // when zlib refuses (nothing a file can cause).
    int compress(const PngPiece& piece, uint8_t* out, uint32_t room, uint32_t* written);
    // Safe when not set up and more than once.
    void release();

private:
    z_stream stream;
    bool ready;
};

// How the batch tool cuts one picture into bands of rows, and how many bands
// it holds at once: one being read, one being written, and two for each
// conversion thread (one it converts, one read ahead for it, so that a
// thread held up by the system does not stall the reader). The buffers of
// all of them stay within a memory bound, whatever the picture's size: wide
// rows get fewer threads and so fewer bands in flight, and rows wider than
// MAX_STREAM_WIDTH are refused.
#pragma once

#include <cstdint>

#include "image/bmp_header.h"

// Where a band's file bytes go before its 24-bit rows are made.
enum BandReading {
    BAND_READ_DIRECT,  // 24-bit bottom-up rows: read straight into the band's pixels
    BAND_READ_ROWS,    // the band's file rows into a source buffer, converted by a thread
    BAND_READ_RLE8,    // the stream in chunks, decoded into the band while reading
    BAND_READ_PNG,     // a PNG's rows through libpng into a source buffer, converted by a thread
    BAND_READ_HELD,    // an interlaced PNG, decoded whole beforehand: nothing is read per band
};

// The chunk of an RLE8 stream read at a time, and the least one: the
// longest item (an absolute run of 255 indices behind its pair, with its
// padding byte) must fit.
const uint32_t RLE8_CHUNK_BYTES = 1u << 20;
const uint32_t RLE8_LEAST_CHUNK_BYTES = 258;

// What the caller sets of the cut.
struct StreamSettings {
    uint32_t memoryBytes;    // for the buffers of all bands in flight
    unsigned threads;        // conversion threads, 1 or more
    int32_t maxBandRows;     // 0: as many rows a band as memoryBytes allows
    uint32_t rle8ChunkBytes; // 0: RLE8_CHUNK_BYTES
    uint32_t flushStepBytes; // flush the output each time this much more is written; 0: only at the end
    const char* holdPath = nullptr;  // or where the writer holds after a first band (writer_hold.h)
    // A test setting, which the tool never sets, so that a fuzz target's
    // work stays bounded whatever size a file claims: 0, or the pixels of
    // rows the reader may read (rows read again included, each counting
    // at least ROW_WORK_PIXELS) before it stops the picture with
    // IMG_WORK_CAPPED (PictureStream::convert).
    uint64_t pixelCap = 0;
    // A test setting: the filtered bytes of a PNG output's pieces
    // (png_pieces.h), 0 for PNG_PIECE_BYTES, and bands then of at most
    // three pieces, so that small pictures make many pieces and bands.
    uint32_t pngPieceBytes = 0;
};

// What a row costs beside its pixels (the decoder's and encoder's calls
// for it), in pixels, as StreamSettings::pixelCap counts it.
const uint32_t ROW_WORK_PIXELS = 64;

struct BandPlan {
    BandReading reading;
    int32_t bandRows;      // rows of every band but perhaps the last
    int32_t bands;
    unsigned threads;      // conversion threads, no more than there are bands
    unsigned slots;        // bands in flight
    uint32_t sourceBytes;  // of each band's source buffer (BAND_READ_ROWS), else 0
    uint32_t pixelBytes;   // of each band's 24-bit rows
    uint32_t chunkBytes;   // of the one RLE8 chunk buffer, else 0
    // A PNG output whose rows the conversion threads filter and compress in
    // pieces (png_pieces.h): every band but perhaps the last holds whole
    // pieces. All 0 when libpng compresses the rows.
    uint32_t pieceRows;        // rows of every piece but perhaps the last
    uint32_t filteredRow;      // bytes of a filtered row, its filter byte first
    uint32_t bandPieces;       // pieces of a full band
    uint32_t filteredBytes;    // of each band's filtered rows
    uint32_t compressedBytes;  // room for each band's pieces compressed
};

// The widest picture the batch tool takes: at a million pixels a row (the
// default width limit of common PNG libraries too) one 32-bit row and its
// 24-bit band row take 7 MB, so the four bands in flight of one conversion
// thread fit the stream's memory bound.
const int32_t MAX_STREAM_WIDTH = 1000000;

// What the cut depends on, of a picture of any format.
struct BandShape {
    BandReading reading;
    int32_t width;
    int32_t height;
    uint32_t pixelRow;   // bytes of a band's row of work (24-bit pixels, or an output's samples)
    uint32_t sourceRow;  // bytes of a band's file row held beside it, 0 when none is
    // A PNG output compressed in pieces: the rows of a piece, and the bytes
    // of a filtered row (its filter byte first). 0: libpng compresses.
    uint32_t pieceRows = 0;
    uint32_t filteredRow = 0;
};

// Bytes of one slot's buffers for bands of rows rows of shape, whatever
// they hold: its rows of work and file rows, and for a PNG output in
// pieces its filtered rows, its pieces compressed with their sizes and
// checksums, the row before the band and the dictionary it takes over.
uint64_t slotBytes(const BandShape& shape, uint64_t rows);
// Bytes the picture's threads and writer hold beside the slots: one
// deflate stream a conversion thread and the IDAT chunk being gathered,
// for a PNG output in pieces; else none.
uint64_t pieceWorkBytes(const BandShape& shape, unsigned threads);

// The shape of a BMP whose headers passed readBmpLayout.
BandShape bandShapeOf(const BmpLayout& layout);

// Cuts a picture of shape as planBands below does a BMP.
int planBands(const BandShape& shape, const StreamSettings& settings, BandPlan* plan);

// Cuts a picture whose headers passed readBmpLayout. IMG_OK with the plan in
// plan, whose buffers (slots × slotBytes(bandRows) + chunkBytes, and
// pieceWorkBytes for a PNG output in pieces) stay within
// settings.memoryBytes; IMG_TOO_WIDE, and plan untouched, for a picture
// wider than MAX_STREAM_WIDTH or one whose four bands in flight of one row
// each (of one piece each, in pieces) would not fit memoryBytes.
int planBands(const BmpLayout& layout, const StreamSettings& settings, BandPlan* plan);

// How the batch tool cuts one picture into bands of rows, and how many bands
// it holds at once: one being read, one being written, and two for each
// conversion thread (one it converts, one read ahead for it, so that a
// thread held up by the system does not stall the reader). The buffers of
// all of them stay within a memory bound, whatever the picture's size, so
// long as one row of each fits.
#pragma once

#include <cstdint>

#include "image/bmp_header.h"

// Where a band's file bytes go before its 24-bit rows are made.
enum BandReading {
    BAND_READ_DIRECT,  // 24-bit bottom-up rows: read straight into the band's pixels
    BAND_READ_ROWS,    // the band's file rows into a source buffer, converted by a thread
    BAND_READ_RLE8,    // the stream in chunks, decoded into the band while reading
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
};

struct BandPlan {
    BandReading reading;
    int32_t bandRows;      // rows of every band but perhaps the last
    int32_t bands;
    unsigned threads;      // conversion threads, no more than there are bands
    unsigned slots;        // bands in flight
    uint32_t sourceBytes;  // of each band's source buffer (BAND_READ_ROWS), else 0
    uint32_t pixelBytes;   // of each band's 24-bit rows
    uint32_t chunkBytes;   // of the one RLE8 chunk buffer, else 0
};

BandPlan planBands(const BmpLayout& layout, const StreamSettings& settings);

// One picture through the batch tool a band of rows at a time, so that its
// memory stays bounded whatever its size: the calling thread reads bands,
// conversion threads make their 24-bit rows and adjust them, and a writer
// thread writes them in order, all at once (band_plan.h says how many bands
// are in flight), and where settings ask for it a flushing thread flushes
// the output behind the writer. A BMP output is byte for byte the file
// DibImage's load, the adjustment and DibImage::save give; a PNG output
// keeps the input's kind of pixels where it can.
//
// The input is a BMP or a PNG, told by its first bytes. A BMP's rows run
// from the bottom, a PNG's from the top: when the input's order is not the
// output's, the bands are read from the other end where the input can be
// read anywhere, or written at their places where the output is a file.
//
//   PictureStream picture;
//   if (picture.open(input) == IMG_OK)
//       result = picture.convert(output, rules, adjustment, settings, choice, selection);
//   picture.release();
#pragma once

#include <cstdint>

#include "cli/band_plan.h"
#include "colour/adjustment.h"
#include "colour/pixel_selection.h"
#include "common/os.h"
#include "common/replacing_file.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "png/png_input.h"

// The buffers of one picture's bands in flight: half of 64 MiB, so that the
// process stays within 64 MiB converting a picture of any size, with the
// other half left for the rest of it (under Wine, Wine's own memory and the
// conversion threads' stacks; docs/performance.md, "The batch tool's
// memory bound").
const uint32_t STREAM_MEMORY_BYTES = 32u << 20;
// It holds the four bands in flight of one conversion thread at one row of
// the widest picture taken each, whatever its depth: at most a 32-bit file
// row and its 24-bit band row, and for RLE8 the stream's chunk.
static_assert(4 * (7 * static_cast<uint64_t>(MAX_STREAM_WIDTH) + 3) + RLE8_CHUNK_BYTES <= STREAM_MEMORY_BYTES,
              "the memory bound holds one thread's bands of the widest rows");

// How much more output a flushing thread lets the writer make before it
// flushes again, where the system lets it (flushesBesideWrites, os.h): a
// few flushes for a big picture, none for most pictures.
const uint32_t FLUSH_STEP_BYTES = 4u << 20;

// The most an interlaced PNG, which is read whole, takes decoded (a byte a
// sample): the process's memory bound, on top of the bands in flight.
const uint32_t INTERLACED_DECODED_BYTES = 64u << 20;
// The most a PNG's chunks to copy take, all together and each.
const uint32_t KEPT_CHUNK_BYTES = 16u << 20;
// The most chunks to copy libpng keeps of one file; more fail the file.
const uint32_t KEPT_CHUNK_COUNT = 1000;

enum PictureFormat { PICTURE_BMP, PICTURE_PNG };

// zlib's level for a PNG output unless --png-level says otherwise: libpng's own.
const int PNG_DEFAULT_LEVEL = 6;

// How the output is written.
struct OutputChoice {
    PictureFormat format;
    int pngLevel;  // zlib's level for a PNG, 0..9
    bool keepPalette = false;  // an 8-bit BMP input is written indexed
};

class PictureStream {
public:
    PictureStream();

    // Opens the file at path and checks its headers. IMG_OK, IMG_FILE_ERROR,
    // IMG_NOT_REGULAR_FILE for a FIFO, a device and the like (found without
    // waiting for a writer), IMG_READ_FAILED or IMG_FILE_CHANGED when its
    // head cannot be read, IMG_DAMAGED for a file larger than 4 GiB, or a
    // refusal: from readBmpLayout (bmp_header.h) for a file that is not a
    // PNG, IMG_NOT_BMP among them for one that is neither, or for a PNG
    // from PngInput::open, or IMG_TOO_WIDE. head and fileSize then hold
    // what was read, format which it is, and png the PNG's facts and libpng's
    // words, for the message.
    int open(const char* path);

    // Writes the open picture, converted and adjusted, to outputPath through
    // a temporary file beside it, which takes its place only once complete,
    // as rules say (replacing_file.h). IMG_OK; IMG_TOO_WIDE for rows wider
    // than the stream takes (planBands); IMG_DAMAGED for pixel data that
    // names what the file does not hold; IMG_READ_FAILED or IMG_FILE_CHANGED
    // when bytes of the file as it was opened cannot be read; IMG_NO_MEMORY;
    // IMG_FILE_ERROR or another failure of ReplacingFile's begin and commit
    // when the output cannot be written; for a PNG input also
    // IMG_PNG_DAMAGED and IMG_PNG_CHUNKS_TOO_LARGE, IMG_INTERLACED_TOO_LARGE
    // (INTERLACED_DECODED_BYTES) and, written as BMP, IMG_TOO_LARGE_FOR_BMP.
    // With settings.pixelCap, IMG_WORK_CAPPED once the reader has read that
    // many pixels and would read more: the bands read before are written
    // first, so that a capped conversion does the same work on every run.
    // On failure an existing output is as it was, and outputPartlyWritten
    // says whether bytes already went into a device or FIFO. While the
    // adjustment is on, only the pixels selection picks change (every
    // pixel without one); selection is read while convert runs.
    int convert(const char* outputPath, const WriteRules& rules, const Adjustment& adjustment,
                const StreamSettings& settings, const OutputChoice& choice = {PICTURE_BMP, PNG_DEFAULT_LEVEL},
                const PixelSelection& selection = PixelSelection());

    // Starts reading an open PNG again from its first byte: what open does
    // after the head. The result as open gives it.
    int reopenPng();

    // Closes the input. Safe when nothing is open and more than once.
    void release();

    uint8_t head[bmp::LAYOUT_BYTES];  // the file's first bytes, zero beyond its end
    uint32_t fileSize;
    PictureFormat format;
    BmpLayout layout;  // a BMP's, valid once open gave IMG_OK
    PngInput png;      // a PNG's decoder and facts
    bool outputPartlyWritten;  // set by convert

private:
    OsFile input;
    bool inputOpen;
};

// One picture through the batch tool a band of rows at a time, so that its
// memory stays bounded whatever its size: the calling thread reads bands,
// conversion threads make their 24-bit rows and adjust them, and a writer
// thread writes them in order, all at once (band_plan.h says how many bands
// are in flight), and where settings ask for it a flushing thread flushes
// the output behind the writer. The output is byte for byte the file DibImage's load,
// the adjustment and DibImage::save give.
//
//   PictureStream picture;
//   if (picture.open(input) == IMG_OK) result = picture.convert(output, rules, adjustment, settings);
//   picture.release();
#pragma once

#include <cstdint>

#include "cli/band_plan.h"
#include "colour/adjustment.h"
#include "common/os.h"
#include "common/replacing_file.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"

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

class PictureStream {
public:
    PictureStream();

    // Opens the file at path and checks its headers. IMG_OK, IMG_FILE_ERROR,
    // IMG_NOT_REGULAR_FILE for a FIFO, a device and the like (found without
    // waiting for a writer), IMG_READ_FAILED or IMG_FILE_CHANGED when its
    // head cannot be read, or a refusal from readBmpLayout (bmp_header.h),
    // also IMG_DAMAGED for a file larger than 4 GiB; head and fileSize then
    // hold what was read, for the message.
    int open(const char* path);

    // Writes the open picture, converted and adjusted, to outputPath through
    // a temporary file beside it, which takes its place only once complete,
    // as rules say (replacing_file.h). IMG_OK; IMG_TOO_WIDE for rows wider
    // than the stream takes (planBands); IMG_DAMAGED for pixel data that
    // names what the file does not hold; IMG_READ_FAILED or IMG_FILE_CHANGED
    // when bytes of the file as it was opened cannot be read; IMG_NO_MEMORY;
    // IMG_FILE_ERROR or another failure of ReplacingFile's begin and commit
    // when the output cannot be written. On failure an existing output is as
    // it was, and outputPartlyWritten says whether bytes already went into a
    // device or FIFO.
    int convert(const char* outputPath, const WriteRules& rules, const Adjustment& adjustment,
                const StreamSettings& settings);

    // Closes the input. Safe when nothing is open and more than once.
    void release();

    uint8_t head[bmp::LAYOUT_BYTES];  // the file's first bytes, zero beyond its end
    uint32_t fileSize;
    BmpLayout layout;  // valid once open gave IMG_OK
    bool outputPartlyWritten;  // set by convert

private:
    OsFile input;
    bool inputOpen;
};

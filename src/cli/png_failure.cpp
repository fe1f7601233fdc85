/*
 * Turns a result code into words: failures particular to a PNG or to the stream's limits are
 * worded here, with sizes from the header's facts, and every other code goes to loadFailureCause.
 */
#include "cli/png_failure.h"

#include "cli/band_plan.h"
#include "cli/load_failure.h"
#include "cli/picture_stream.h"
#include "common/result_codes.h"

namespace {

// Rounds up, so that a size just over a limit never reads as equal to it: 64 MiB and one byte
// gives "65 MiB".
std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

std::string sizeOf(const PngFacts& facts) {
    return std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels";
}

}  // namespace

std::string pngFailureCause(int code, const PngFacts& facts, const char* message) {
    switch (code) {
    case IMG_PNG_DAMAGED: return std::string("damaged PNG: ") + (message && *message ? message : "unknown error");
    case IMG_PNG_16_BIT: return "16-bit PNG channels are not supported";
    case IMG_PNG_CHUNKS_TOO_LARGE:
        return "its chunks to copy (colour profile, Exif, text) exceed " + mebibytes(KEPT_CHUNK_BYTES) + " or " +
               std::to_string(KEPT_CHUNK_COUNT) + " chunks";
    case IMG_INTERLACED_TOO_LARGE: {
        // One byte a sample, multiplied in 64 bits: 70000 x 70000 grey pixels take 4,900,000,000
        // bytes, which 32 bits cannot hold.
        const uint64_t decoded = static_cast<uint64_t>(facts.width) * pngChannels(facts.colourType) * facts.height;
        return "interlaced PNG too large: " + sizeOf(facts) + " take " + mebibytes(decoded) +
               " decoded (at most " + mebibytes(INTERLACED_DECODED_BYTES) + ")";
    }
    case IMG_TOO_LARGE_FOR_BMP: return "too large for a BMP file: " + sizeOf(facts) + " take more than 4 GiB";
    case IMG_TOO_WIDE:
        return "too wide: " + std::to_string(facts.width) + " pixels (at most " + std::to_string(MAX_STREAM_WIDTH) +
               " a row)";
    default: return loadFailureCause(code, nullptr, 0);
    }
}

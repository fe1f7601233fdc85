/*
 * Turns a result code into the printed cause by parsing the file's first bytes again, so that a
 * load has to hand on no more than its code. The code chooses the sentence; the layout parsed here
 * supplies the numbers in it and, for compressions and bit fields, the refusal that picks the
 * exact wording.
 */
#include "cli/load_failure.h"

#include "cli/band_plan.h"
#include "cli/depth_list.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"

namespace {

// A compression for which bmpCompressionName gives null is shown by its number.
std::string compressionName(const BmpLayout& layout) {
    const char* name = bmpCompressionName(layout);
    return name ? name : std::to_string(layout.compression);
}

// Where the refusal blames a combination, the text names the other half too, the depth or the row
// order, since the same compression may be accepted without it.
std::string compressionCause(const BmpLayout& layout) {
    const std::string cause = "unsupported compression " + compressionName(layout);
    switch (layout.refusal) {
    case BMP_COMPRESSION_FOR_DEPTH: return cause + " with " + std::to_string(layout.bits) + " bits per pixel";
    case BMP_COMPRESSION_TOP_DOWN: return cause + " in a top-down file";
    default: return cause;
    }
}

// The default keeps the text from ending at its colon when the refusal is none of the four mask
// cases.
std::string masksCause(const BmpLayout& layout) {
    const std::string cause = "unsupported bit fields: ";
    switch (layout.refusal) {
    case BMP_MASKS_EMPTY: return cause + "every mask is empty";
    case BMP_MASKS_OVERLAP: return cause + "masks overlap";
    case BMP_MASK_NOT_ONE_RUN: return cause + "a mask is not one run of bits";
    case BMP_MASK_ABOVE_16_BITS: return cause + "a mask above bit 15 in a 16-bit file";
    default: return cause + "bad masks";
    }
}

}  // namespace

std::string loadFailureCause(int code, const uint8_t* head, uint32_t size) {
    // The same check as the load's, repeated for the details it found.
    BmpLayout layout;
    // The result is not needed: code already decides the case, and just the fields of layout are
    // used.
    readBmpLayout(head, size, &layout);
    switch (code) {
    case IMG_FILE_ERROR: return "cannot open";
    // The batch tool reads PNG files too: a file is a BMP unless it begins
    // as a PNG does.
    case IMG_NOT_BMP: return "not a BMP or PNG file";
    case IMG_BAD_HEADER: return "unsupported header size " + std::to_string(layout.headerBytes);
    case IMG_BAD_COMPRESSION: return compressionCause(layout);
    case IMG_BAD_DEPTH:
        return "unsupported bit depth " + std::to_string(layout.bits) + " (" + depthList(" and ") +
               " are supported)";
    case IMG_BAD_MASKS: return masksCause(layout);
    case IMG_DAMAGED: return "damaged or truncated";
    case IMG_NO_MEMORY: return "out of memory";
    case IMG_TOO_WIDE:
        return "too wide: " + std::to_string(layout.width) + " pixels (at most " + std::to_string(MAX_STREAM_WIDTH) +
               " a row)";
    case IMG_TOO_LARGE_FOR_BMP:
        // Its rows of indices kept in an 8-bit BMP (--keep-palette).
        return "too large for a BMP file: " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
               " pixels take more than 4 GiB";
    case IMG_READ_FAILED: return "read error";
    case IMG_FILE_CHANGED: return "changed while it was read";
    case IMG_NOT_REGULAR_FILE: return "not a regular file";
    // A code without words of its own still reaches the user as its number.
    default: return "cannot read (result code " + std::to_string(code) + ")";
    }
}

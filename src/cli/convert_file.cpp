#include "cli/convert_file.h"

#include "colour/hsv_buffer.h"
#include "common/result_codes.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"

namespace {

// The depth the file's header names; the reader keeps the file's bytes when
// it refuses the depth.
unsigned headerBitCount(const DibImage& image) {
    if (!image.fileBytes || image.fileByteCount < bmp::OFFSET_BIT_COUNT + 2) return 0;
    return bmp::readLe16(image.fileBytes + bmp::OFFSET_BIT_COUNT);
}

std::string loadFailureCause(int code, const DibImage& image) {
    switch (code) {
        case IMG_FILE_ERROR: return "cannot open";
        case IMG_NOT_BMP: return "not a BMP file";
        case IMG_BAD_DEPTH:
            return "unsupported bit depth " + std::to_string(headerBitCount(image)) +
                   " (8, 16, 24 and 32 are supported)";
        case IMG_DAMAGED: return "damaged or truncated";
        case IMG_NO_MEMORY: return "out of memory";
        default: return "cannot read (result code " + std::to_string(code) + ")";
    }
}

FileOutcome failure(const std::string& path, const std::string& cause, bool outOfMemory) {
    return {false, outOfMemory, path + ": " + cause};
}

// HSV records built from the pixels, adjusted and written back in place.
int adjustPixels(DibImage& image, const Adjustment& adjustment) {
    HsvBuffer hsv;
    const int built = hsv.build(image.pixels, image.width, image.height);
    if (built != RC_DONE) return built;
    hsv.adjust(adjustment.hue, adjustment.saturation, adjustment.value);
    const int written = hsv.writeTo(image.pixels);
    hsv.release();
    return written;
}

FileOutcome convertLoaded(DibImage& image, const FileJob& job, const Adjustment& adjustment) {
    if (adjustment.on) {
        const int adjusted = adjustPixels(image, adjustment);
        if (adjusted == IMG_NO_MEMORY)
            return failure(job.input, "out of memory (HSV records of " + std::to_string(image.width) +
                                          " x " + std::to_string(image.height) + " pixels)",
                           true);
        if (adjusted != RC_DONE)
            return failure(job.input, "cannot adjust (result code " + std::to_string(adjusted) + ")",
                           false);
    }
    if (image.save(job.output.c_str()) != IMG_OK) return failure(job.output, "cannot write", false);
    return {true, false, ""};
}

}  // namespace

FileOutcome convertFile(const FileJob& job, const Adjustment& adjustment) {
    DibImage image;
    const int loaded = image.load(job.input.c_str());
    FileOutcome outcome = loaded == IMG_OK
                              ? convertLoaded(image, job, adjustment)
                              : failure(job.input, loadFailureCause(loaded, image),
                                        loaded == IMG_NO_MEMORY);
    image.release();
    return outcome;
}

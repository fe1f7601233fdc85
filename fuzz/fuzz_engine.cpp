// Fuzz target for the whole engine: the input, taken as a file, is decoded
// and goes through the program's pipeline (baselines, HSV records, adjusted
// with shifts taken from its last three bytes, written back), then saved.
// Whatever the bytes, nothing may read or write outside a buffer, and a
// decoded picture must come out as a complete 24-bit file that reads back to
// the same pixels. A picture larger than MAX_FUZZ_PIXELS, which an RLE8
// stream of a few bytes can describe, only has the bands band_choice.h
// chooses decoded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/adjustment.h"
#include "common/os_output.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/dib_image.h"
#include "banded_decode.h"
#include "fuzz_check.h"
#include "support/program_pipeline.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The adjustment, on, with its shifts taken from the last three bytes.
Adjustment adjustmentFromTail(const uint8_t* data, size_t size) {
    auto byteAt = [&](size_t back) { return size >= back ? data[size - back] : 0; };
    return {true, byteAt(3) * 359 / 255, byteAt(2) * 200 / 255 - 100, byteAt(1) * 200 / 255 - 100};
}

std::string scratchPath() {
    const char* folder = getenv("TMPDIR");
#ifdef _WIN32
    if (!folder) folder = getenv("TEMP");
    return std::string(folder ? folder : ".") + "\\tonvale-fuzz-engine.bmp";
#else
    return std::string(folder ? folder : "/tmp") + "/tonvale-fuzz-engine-" + std::to_string(getpid()) + ".bmp";
#endif
}

// The one scratch file of this process, removed when it ends.
void removeScratchFile() { removeFile(scratchPath().c_str()); }

// The picture through the program's Apply in its separate steps, then saved
// and read back.
void adjustAndSave(ProgramPipeline& program, const Adjustment& adjustment) {
    require(program.takeBaselines() == RC_DONE);
    require(program.applyInSteps(adjustment) == RC_DONE);
    const DibImage& image = program.image;

    static const std::string path = scratchPath();
    static const int cleanUp = atexit(removeScratchFile);
    (void)cleanUp;
    require(image.save(path.c_str()) == IMG_OK);
    DibImage again;
    require(again.load(path.c_str()) == IMG_OK);
    require(again.pixelBytes == image.pixelBytes);
    require(memcmp(again.pixels, image.pixels, image.pixelBytes) == 0);
    again.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 22)) return 0;
    BmpLayout layout;
    if (readBmpLayout(data, static_cast<uint32_t>(size), &layout) == IMG_OK && !isSmallPicture(layout)) {
        // The engine's work grows with the picture: of a larger one only the
        // bands band_choice.h chooses are decoded, a row at a time.
        decodeChosenBands(data, static_cast<uint32_t>(size), layout, 1, [](int32_t, int32_t, const uint8_t*) {});
        return 0;
    }
    ProgramPipeline program;
    DibImage& image = program.image;
    image.fileBytes = allocZeroed(static_cast<uint32_t>(size));
    require(image.fileBytes != nullptr);
    memcpy(image.fileBytes, data, size);
    image.fileByteCount = static_cast<uint32_t>(size);
    if (image.decodeFileBytes() == IMG_OK) adjustAndSave(program, adjustmentFromTail(data, size));
    program.release();
    return 0;
}

#include "bench_steps.h"

#include <cstddef>
#include <cstring>

#include "colour/hsv_buffer.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "colour/row_pass.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

namespace {

// Tells the compiler that memory may be read here, so that the writes of a
// step are kept even where nothing reads them.
inline void keepWrites() { asm volatile("" : : : "memory"); }

bool stepLoad(Scene& s) {
    DibImage loaded;
    const bool done = loaded.load(s.filePath.c_str()) == IMG_OK;
    loaded.release();
    return done;
}

// As the program does after each load: a new buffer, allocated and filled.
bool stepBuild(Scene& s) {
    const DibImage& image = s.program.image;
    HsvBuffer fresh;
    const bool done = fresh.build(image.pixels, image.width, image.height) == RC_DONE;
    keepWrites();
    fresh.release();
    return done;
}

// build's conversion alone, into records that are already in memory.
bool stepRgbToHsvRows(Scene& s) {
    const DibImage& image = s.program.image;
    HsvPixel* records = s.program.hsv.records;
    const uint32_t stride = dibStride(image.width, 24);
    for (int32_t y = 0; y < image.height; ++y)
        rgbRowToHsv(image.pixels + static_cast<size_t>(image.height - 1 - y) * stride,
                    static_cast<uint32_t>(image.width), records + static_cast<size_t>(y) * image.width);
    keepWrites();
    return true;
}

bool stepMemcpyHsv(Scene& s) {
    memcpy(s.program.hsv.records, s.program.baselineHsv, s.program.hsv.byteSize);
    keepWrites();
    return true;
}

// The program's Apply with the check box on, in one pass.
bool stepApply(Scene& s) {
    const bool done = s.program.apply(APPLIED) == RC_DONE;
    keepWrites();
    return done;
}

// The same Apply as four steps: both restores, adjust, writeTo.
bool stepApplyInSteps(Scene& s) {
    const bool done = s.program.applyInSteps(APPLIED) == RC_DONE;
    keepWrites();
    return done;
}

// writeTo on records as adjust leaves them (prepareWriteTo).
void prepareWriteTo(Scene& s) { s.program.apply(APPLIED); }

bool stepWriteTo(Scene& s) {
    const bool done = s.program.hsv.writeTo(s.program.image.pixels) == RC_DONE;
    keepWrites();
    return done;
}

bool stepSave(Scene& s) { return s.program.image.save(s.savePath.c_str()) == IMG_OK; }

// tonvale-cli's conversion of the picture, its reading and writing aside:
// the pixels as read (the baseline), the pass's set-up for the picture and
// the records-free pass over every row.
bool recordsFreePass(Scene& s, uint64_t pixelsForSetUp) {
    DibImage& image = s.program.image;
    memcpy(image.pixels, s.program.baselinePixels, image.pixelBytes);
    RgbShiftTable table;
    table.setUp(makeHsvShift(APPLIED.hue, APPLIED.saturation, APPLIED.value), pixelsForSetUp);
    const uint32_t stride = dibStride(image.width, 24);
    for (int32_t y = 0; y < image.height; ++y)
        shiftRgbRow(image.pixels + static_cast<size_t>(y) * stride, static_cast<uint32_t>(image.width), table);
    table.release();
    keepWrites();
    return true;
}

bool stepRecordsFree(Scene& s) {
    return recordsFreePass(s, static_cast<uint64_t>(s.program.image.width) * s.program.image.height);
}

// The same pass as for a picture too small for the table.
bool stepRecordsFreeWithoutTable(Scene& s) { return recordsFreePass(s, 0); }

}  // namespace

const Operation OPERATIONS[10] = {
    {"load", nullptr, stepLoad, "load failed"},
    {"build", nullptr, stepBuild, "build failed"},
    {"rgb_to_hsv_rows", nullptr, stepRgbToHsvRows, ""},
    {"memcpy_hsv", nullptr, stepMemcpyHsv, ""},
    {"apply", nullptr, stepApply, "apply failed"},
    {"apply_in_steps", nullptr, stepApplyInSteps, "apply failed"},
    {"writeto", prepareWriteTo, stepWriteTo, "writeTo failed"},
    {"save", nullptr, stepSave, "save failed"},
    {"records_free", nullptr, stepRecordsFree, ""},
    {"records_free_no_table", nullptr, stepRecordsFreeWithoutTable, ""},
};

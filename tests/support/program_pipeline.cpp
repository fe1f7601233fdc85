/*
 * Runs load, baselines and Apply on one picture and reports the first failure as its code.
 * takeBaselines fills the two copies that every Apply starts from, so it has to succeed, directly
 * or through load, before apply or applyInSteps does any work. Both ways of applying leave the
 * result in image.pixels.
 */
#include "support/program_pipeline.h"

#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"

namespace {

// A new zero-filled block holding count bytes of bytes; null when it cannot
// be had.
uint8_t* copyOf(const void* bytes, uint32_t count) {
    uint8_t* copy = allocZeroed(count);
    if (copy) memcpy(copy, bytes, count);
    return copy;
}

}  // namespace

ProgramPipeline::ProgramPipeline() : baselinePixels(nullptr), baselineHsv(nullptr) {}

int ProgramPipeline::load(const char* path) {
    const int loaded = image.load(path);
    return loaded == IMG_OK ? takeBaselines() : loaded;
}

int ProgramPipeline::takeBaselines() {
    if (!image.pixels) return IMG_NO_DATA;
    // The old copy goes before the new one is made; if copyOf fails, the pointer is null and
    // hasBaselines refuses every Apply.
    freeBlock(baselinePixels);
    baselinePixels = copyOf(image.pixels, image.pixelBytes);
    if (!baselinePixels) return IMG_NO_MEMORY;
    const int built = hsv.build(image.pixels, image.width, image.height);
    if (built != RC_DONE) return built;
    freeBlock(baselineHsv);
    baselineHsv = copyOf(hsv.records, hsv.byteSize);
    return baselineHsv ? RC_DONE : IMG_NO_MEMORY;
}

int ProgramPipeline::apply(const Adjustment& adjustment) {
    if (!hasBaselines()) return RC_CANCELLED;
    if (!adjustment.on) {
        restore();
        return RC_DONE;
    }
    return hsv.applyFrom(reinterpret_cast<const HsvPixel*>(baselineHsv), baselinePixels, image.pixels,
                         adjustment.hue, adjustment.saturation, adjustment.value);
}

int ProgramPipeline::applyInSteps(const Adjustment& adjustment) {
    if (!hasBaselines()) return RC_CANCELLED;
    // Starting from the copies keeps adjustments from adding up: hue 10 applied twice gives 10,
    // not 20.
    restore();
    if (!adjustment.on) return RC_DONE;
    hsv.adjust(adjustment.hue, adjustment.saturation, adjustment.value);
    return hsv.writeTo(image.pixels);
}

void ProgramPipeline::release() {
    // Nulling each pointer makes hasBaselines false and keeps a second release from freeing the
    // same block again.
    freeBlock(baselineHsv);
    baselineHsv = nullptr;
    freeBlock(baselinePixels);
    baselinePixels = nullptr;
    image.release();
    hsv.release();
}

// A failed takeBaselines may leave the pixel copy without the records.
bool ProgramPipeline::hasBaselines() const { return baselinePixels && baselineHsv && hsv.records; }

// Copies by the current sizes, so image and hsv must keep the sizes they had in takeBaselines.
void ProgramPipeline::restore() {
    memcpy(image.pixels, baselinePixels, image.pixelBytes);
    memcpy(hsv.records, baselineHsv, hsv.byteSize);
}

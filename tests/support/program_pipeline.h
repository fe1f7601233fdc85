// The program's pipeline on one picture, in the order of the editor's steps
// and with the buffers it keeps: the picture loaded, a copy of its pixels
// (the baseline), its HSV records built and a copy of those; each Apply
// then restores pixels and records from the copies and, with the adjustment
// on, adjusts the records and writes them back into the pixels. What the
// program saves is image.save afterwards. It needs the core alone, so that
// the fuzz target of the whole engine and the benchmark can run it beside
// the tests.
//
//   ProgramPipeline program;
//   if (program.load(path) == RC_DONE && program.applyInSteps(adjustment) == RC_DONE)
//       program.image.save(output);
//   program.release();
#pragma once

#include <cstdint>

#include "colour/adjustment.h"
#include "colour/hsv_buffer.h"
#include "image/dib_image.h"

class ProgramPipeline {
public:
    ProgramPipeline();

    // Reads path into image and takes the baselines, as Browse does once the
    // path is chosen. RC_DONE, or the code of the step that failed.
    int load(const char* path);
    // The baselines of the pixels image holds (from load, decodeFileBytes or
    // made in place): the pixel copy, the records built from them and their
    // copy, replacing earlier ones. RC_DONE; IMG_NO_DATA when image has no
    // pixels; IMG_NO_MEMORY, or build's failure, when a buffer cannot be had.
    int takeBaselines();

    // The editor's Apply: with adjustment.on, HsvBuffer::applyFrom (restore,
    // adjust and write back in one pass); else both restores. RC_DONE, or
    // RC_CANCELLED, doing nothing, before the baselines are taken.
    int apply(const Adjustment& adjustment);
    // The same Apply as separate steps: both restores, then with
    // adjustment.on HsvBuffer::adjust and writeTo.
    int applyInSteps(const Adjustment& adjustment);

    // Frees both baselines, the image and the records, as the editor's
    // releaseAll does. Safe on an empty pipeline and more than once.
    void release();

    DibImage image;
    uint8_t* baselinePixels;  // owned; image.pixelBytes bytes
    HsvBuffer hsv;
    uint8_t* baselineHsv;     // owned; hsv.byteSize bytes

private:
    bool hasBaselines() const;
    void restore();
};

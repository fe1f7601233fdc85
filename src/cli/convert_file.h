// One file through the program's own pipeline, a band of rows at a time
// (picture_stream.h): read, adjust every pixel as the program's HSV records,
// adjust and write-back do (each pixel on its own, on several threads, with
// no records kept), or only those the selection picks, save. With the
// adjustment off the 24-bit pixels are saved as they are read, as the
// program does with its check box clear.
#pragma once

#include <string>

#include "cli/output_plan.h"
#include "colour/adjustment.h"
#include "colour/pixel_selection.h"

// What is done to the pixels of every file of a batch: the adjustment, and
// which pixels it changes.
struct ColourChange {
    Adjustment adjustment;
    PixelSelection selection;
};

// A failure is said as "FILE: CAUSE". Its cause is a fixed text where it
// can be, so that saying that a file ran out of memory takes no memory.
struct FileOutcome {
    bool ok;
    bool outOfMemory;        // worth trying again with less running beside it
    const char* file;        // the job's input or output that failed; null when ok
    const char* fixedCause;  // the cause, or null when it was made for the file:
    std::string madeCause;   // then this one (load_failure.h)
};

// The cause of a failed outcome, as printed after its file.
const char* causeOf(const FileOutcome& outcome);

// The job must carry no refusal, and outlive the outcome, which points into
// it. The output is written through a temporary file beside it
// (ReplacingFile), so a failure leaves no partial file and an existing
// output as it was. The folders of a path below -d's folder are made
// once the input has opened, just before it is written; a conversion that
// fails after that may leave them empty. A job that only checks
// (--dry-run) opens its input and writes and makes nothing. Never throws: memory that cannot be had, for the
// picture or for the words of its cause, is an outOfMemory outcome.
FileOutcome convertFile(const FileJob& job, const ColourChange& change);

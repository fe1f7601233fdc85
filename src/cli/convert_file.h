// One file through the program's own pipeline, a band of rows at a time
// (picture_stream.h): read, adjust every pixel as the program's HSV records,
// adjust and write-back do (each pixel on its own, on several threads, with
// no records kept), save. With the adjustment off the 24-bit pixels are
// saved as they are read, as the program does with its check box clear.
#pragma once

#include <string>

#include "cli/output_plan.h"
#include "colour/adjustment.h"

struct FileOutcome {
    bool ok;
    bool outOfMemory;     // worth trying again with less running beside it
    std::string message;  // names the file and the cause; empty when ok
};

// The job must carry no refusal. The output is written through a temporary
// file beside it (ReplacingFile), so a failure leaves no partial file and
// an existing output as it was.
FileOutcome convertFile(const FileJob& job, const Adjustment& adjustment);

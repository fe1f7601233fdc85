// Converts every planned file, several at a time. Which files succeed and
// what they contain does not depend on how many run at once: each job is
// decided by the plan and by its own input, a file that runs out of
// memory beside others is tried again alone once they are done, and a job
// whose input another job reads too (FileJob::sharesInput) runs alone then.
#pragma once

#include <vector>

#include "cli/convert_file.h"
#include "cli/output_plan.h"
#include "cli/progress_report.h"

// Returns how many files failed (refused ones included), and, when written
// is given, sets its element of each job that was written (or, checking
// only, passed its check). workers is at least 1.
size_t runBatch(const std::vector<FileJob>& jobs, const ColourChange& change, unsigned workers,
                ProgressReport& report, std::vector<bool>* written = nullptr);

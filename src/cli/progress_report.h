// Everything the batch tool says on standard error while files are
// converted: one line per failed file, for a batch on a terminal a
// progress line rewritten in place, and at the end of a batch the line of
// its totals. Safe to call from several threads. It
// prints what it is given piece by piece and takes no memory, so that it
// can say that a file ran out of it.
#pragma once

#include <cstddef>
#include <mutex>

class ProgressReport {
public:
    ProgressReport(size_t total, bool showProgress);

    // Called when a file is finished: failure is null when it was written,
    // else the failed file ("in.bmp"), said with ": " and cause after it, or
    // a whole message ("out.bmp: already exists ...") with a null cause.
    void fileFinished(const char* failure, const char* cause);
    // Ends the progress line, if one is shown.
    void finish();
    // Prints the batch's totals as one line, "tonvale-cli: 4 files written,
    // 1 failed" ("would be written" when checking only), after finish.
    void sayTotals(bool checkOnly);

private:
    void clearProgress();
    void drawProgress();

    std::mutex lock;
    size_t total;
    size_t finished;
    size_t failed;
    bool showProgress;
    size_t drawnLength;
};

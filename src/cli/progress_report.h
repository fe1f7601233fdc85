// Everything the batch tool says on standard error while files are
// converted: one line per failed file, and, for a batch on a terminal, a
// progress line rewritten in place. Safe to call from several threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

class ProgressReport {
public:
    ProgressReport(size_t total, bool showProgress);

    // Called when a file is finished; message is empty when it succeeded.
    void fileFinished(const std::string& failureMessage);
    // Ends the progress line, if one is shown.
    void finish();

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

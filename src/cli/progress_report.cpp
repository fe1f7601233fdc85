/*
 * Counts finished and failed files and keeps one progress line on standard error. drawnLength is
 * the width of the line now on screen, 0 when there is none. The public methods take the lock;
 * clearProgress and drawProgress rely on their caller holding it, since the mutex is not
 * recursive.
 */
#include "cli/progress_report.h"

#include <cstdio>

ProgressReport::ProgressReport(size_t total, bool showProgress)
    : total(total), finished(0), failed(0), showProgress(showProgress), drawnLength(0) {}

// Blanks the progress line so that a message can take its place. Spaces
// rather than an escape sequence, which not every Windows console knows.
void ProgressReport::clearProgress() {
    if (drawnLength == 0) return;
    fprintf(stderr, "\r%*s\r", static_cast<int>(drawnLength), "");
    drawnLength = 0;
}

// Overwrites the old line without blanking it: the counts only grow, so the new text is never
// shorter.
void ProgressReport::drawProgress() {
    char line[96];
    int length = snprintf(line, sizeof line, "tonvale-cli: %zu of %zu files done, %zu failed",
                          finished, total, failed);
    if (length < 0) return;
    fprintf(stderr, "\r%s", line);
    fflush(stderr);
    drawnLength = static_cast<size_t>(length);
}

void ProgressReport::fileFinished(const char* failure, const char* cause) {
    std::lock_guard<std::mutex> guard(lock);
    ++finished;
    if (failure) {
        ++failed;
        if (showProgress) clearProgress();
        if (cause)
            fprintf(stderr, "tonvale-cli: %s: %s\n", failure, cause);
        else
            fprintf(stderr, "tonvale-cli: %s\n", failure);
        fflush(stderr);
    }
    if (showProgress) drawProgress();
}

void ProgressReport::finish() {
    std::lock_guard<std::mutex> guard(lock);
    if (showProgress && drawnLength > 0) {
        fputc('\n', stderr);
        drawnLength = 0;
    }
}

void ProgressReport::sayTotals(bool checkOnly) {
    std::lock_guard<std::mutex> guard(lock);
    // Unfinished files would count as written, so call this once every file is reported: 5 in
    // total with 1 failed gives 4.
    const size_t written = total - failed;
    fprintf(stderr, "tonvale-cli: %zu %s %s, %zu failed\n", written, written == 1 ? "file" : "files",
            checkOnly ? "would be written" : "written", failed);
    fflush(stderr);
}

/*
 * Looks a result code up in a small table and returns the words for it, which are string literals
 * that the caller must not free.
 */
#include "cli/write_failure.h"

#include "common/result_codes.h"

namespace {

struct WriteCause {
    int code;
    const char* cause;
};

const WriteCause WRITE_CAUSES[] = {
    {IMG_FILE_ERROR, "cannot write"},
    {IMG_OUTPUT_EXISTS, "already exists (use --force to replace it)"},
    {IMG_NO_READER, "no reader: no program has the FIFO open for reading"},
    {IMG_PARTLY_WRITTEN, "partly written: writing failed after some bytes went in"},
    {IMG_TEMPORARY_TOO_LONG, "path too long for its temporary: its folder leaves no room for a 13-byte name in 259 bytes"},
    {IMG_TEMPORARY_CHANGED, "not written: another file took its temporary file's name"},
    {IMG_NOT_WRITABLE, "not written: a block device or socket"},
};

}  // namespace

const char* writeFailureCause(int code) {
    for (const WriteCause& row : WRITE_CAUSES)
        if (row.code == code) return row.cause;
    // A new code for a failed write needs a row above, or callers take its null for a failure of
    // the input.
    return nullptr;
}

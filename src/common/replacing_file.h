// Writes a file so that its target is never lost: the bytes go to a new
// temporary file in the target's folder, which takes the target's place only
// once it is complete and flushed. Any failure removes the temporary file and
// leaves an existing target as it was.
//
//   ReplacingFile out;
//   if (!out.begin(path)) ...;          // the temporary file exists
//   ok = out.write(a, n) && out.write(b, m);
//   ok = ok && out.commit();            // or out.abandon()
#pragma once

#include <cstdint>

#include "common/os.h"
#include "common/path_bytes.h"

class ReplacingFile {
public:
    ReplacingFile();
    // Creates the temporary file beside target. False when it cannot be made.
    bool begin(const char* target);
    bool write(const uint8_t* data, uint32_t size);
    // Forces what was written so far to the medium, so that commit's flush
    // waits for less. May run on another thread beside write, where
    // flushesBesideWrites() (os.h) says so. False when the flush fails.
    bool flushWritten();
    // Flushes, closes and moves the temporary file onto the target. On
    // failure the temporary file is removed. False on any failure.
    bool commit();
    // Closes and removes the temporary file; safe when nothing was begun.
    void abandon();

private:
    bool makeTemporaryPath(const char* target, uint32_t attempt);

    OsFile file;
    bool open;
    bool failed;
    uint64_t written;  // bytes in the temporary file
    char targetPath[PATH_BYTES];
    char temporaryPath[PATH_BYTES];
};

// Writes a file so that its target is never lost: the bytes go to a new
// temporary file in the target's folder, which takes the target's place only
// once it is complete and flushed. Any failure removes the temporary file and
// leaves an existing target as it was.
//
//   ReplacingFile out;
//   if (out.begin(path, rules) != IMG_OK) ...;   // the temporary file exists
//   ok = out.write(a, n) && out.write(b, m);
//   result = ok ? out.commit() : (out.abandon(), IMG_FILE_ERROR);
//
// The temporary has no name where the system can make such a file (Linux's
// O_TMPFILE): a process killed meanwhile leaves nothing. Elsewhere, and for
// the moment before a replacing rename, it is named TEMPORARY_PREFIX and
// TEMPORARY_RANDOM_CHARS random letters and digits ("~tv3k9x0q2m7a"), made
// exclusively, so that no other process or job can predict or take it, and
// listed with the pending temporaries (pending_temporaries.h) while named.
#pragma once

#include <cstdint>

#include "common/os.h"
#include "common/path_bytes.h"
#include "common/pending_temporaries.h"

const char TEMPORARY_PREFIX[] = "~tv";
const uint32_t TEMPORARY_RANDOM_CHARS = 10;
const uint32_t TEMPORARY_NAME_BYTES = sizeof TEMPORARY_PREFIX - 1 + TEMPORARY_RANDOM_CHARS;

// What begin and commit do with what they find at the target.
struct WriteRules {
    // A file there is replaced; without this it is kept, and commit fails
    // with IMG_OUTPUT_EXISTS however late it appeared.
    bool replaceExisting;
    // A character device or FIFO there is written into, with nothing
    // replaced; a block device or socket is refused. Without this they are
    // files like any other.
    bool streamsInPlace;
};

class ReplacingFile {
public:
    ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary file beside target (or opens the stream). IMG_OK;
    // IMG_TEMPORARY_TOO_LONG when the folder and a temporary's name do not
    // fit a path; IMG_NO_READER for a FIFO that nobody reads; IMG_NOT_WRITABLE
    // for a block device or socket; IMG_FILE_ERROR for any other failure.
    int begin(const char* target, const WriteRules& rules);
    bool write(const uint8_t* data, uint32_t size);
    // Writes size bytes at offset of the file being made, for a writer
    // that makes a file's parts out of order; write goes on after the
    // furthest part. Into a stream only at the offset where it stands,
    // since a stream cannot go back: false else.
    bool writeAt(uint64_t offset, const uint8_t* data, uint32_t size);
    // True once begin opened a device or FIFO to write into.
    bool isStream() const { return kind == KIND_STREAM; }
    // Forces what was written so far to the medium, so that commit's flush
    // waits for less. May run on another thread beside write, where
    // flushesBesideWrites() (os_output.h) says so. False when the flush fails.
    bool flushWritten();
    // Flushes the temporary file, gives it the old target's permissions when
    // it replaces one, and moves it onto the target, whose folder is then
    // flushed too. IMG_OK; IMG_OUTPUT_EXISTS (see WriteRules);
    // IMG_TEMPORARY_CHANGED when another file stands under the temporary's
    // name by then; IMG_PARTLY_WRITTEN when a write into a stream failed
    // after some bytes went in; IMG_FILE_ERROR for any other failure. On
    // failure the temporary file is removed.
    int commit();
    // Closes and removes the temporary file; safe when nothing was begun.
    void abandon();
    // True once bytes went into a stream, where they cannot be taken back.
    bool wroteIntoStream() const { return streamWritten; }

private:
    enum Kind { KIND_NONE, KIND_NAMED, KIND_UNNAMED, KIND_STREAM };

    bool makeTemporaryPath();
    int beginStream();
    int beginTemporary();
    int createNamedTemporary();
    int moveNamedTemporary();
    int nameUnnamedTemporary();
    int moveIntoPlace();

    OsFile file;
    Kind kind;
    bool failed;
    bool streamWritten;
    WriteRules rules;
    uint64_t written;  // bytes in the temporary file, or into the stream
    char targetPath[PATH_BYTES];
    PendingTemporary temporary;  // its path, while it is named
};

// Where the file-name part of a path starts, and the names a folder
// listing gives for the folder itself and its parent.
#pragma once

#include <cstddef>

// Offset of the first byte after the last folder separator of path (0 when
// it has none). Walks by character, so that the second byte of a
// double-byte character of the code page is never taken for a separator.
size_t fileNameStart(const char* path);

// True for "." and "..", which every folder listing holds and no walk of a
// tree enters.
inline bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

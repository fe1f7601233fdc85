// Where the file-name part of a path starts.
#pragma once

#include <cstddef>

// Offset of the first byte after the last folder separator of path (0 when
// it has none). Walks by character, so that the second byte of a
// double-byte character of the code page is never taken for a separator.
size_t fileNameStart(const char* path);

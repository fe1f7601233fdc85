// Checks inside fuzz targets: a broken expectation stops the run and names
// itself, so that a crash report says which check failed.
#pragma once

#include <cstdio>
#include <cstdlib>

#define require(condition) checkOrAbort((condition), #condition, __LINE__)

inline void checkOrAbort(bool condition, const char* what, int line) {
    if (condition) return;
    fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    abort();
}

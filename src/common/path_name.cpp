/*
 * Splits folder from file name in one forward pass over the bytes.
 */
#include "common/path_name.h"

#include <cstdint>

#include "common/os.h"

size_t fileNameStart(const char* path) {
    size_t start = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        // Skipping past a final lead byte would overrun the terminator.
        if (isLeadByte(static_cast<uint8_t>(path[i])) && path[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (isPathSeparator(path[i])) start = i + 1;
    }
    return start;
}

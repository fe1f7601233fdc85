// The line tonvale-cli ends a batch of more than one file with, on
// standard error: "tonvale-cli: 4 files written, 1 failed". A batch of one
// file has none.
#pragma once

#include <cstddef>
#include <string>

inline std::string totalsLine(size_t written, size_t failed) {
    if (written + failed < 2) return "";
    return "tonvale-cli: " + std::to_string(written) + (written == 1 ? " file" : " files") + " written, " +
           std::to_string(failed) + " failed\n";
}

// The line tonvale-cli ends a batch of more than one file with, on
// standard error: "tonvale-cli: 4 files written, 1 failed". A batch of one
// file has none. On Windows the C runtime ends the line with "\r\n".
#pragma once

#include <cstddef>
#include <string>

inline std::string totalsLine(size_t written, size_t failed) {
    if (written + failed < 2) return "";
#ifdef _WIN32
    const char* const end = "\r\n";
#else
    const char* const end = "\n";
#endif
    return "tonvale-cli: " + std::to_string(written) + (written == 1 ? " file" : " files") + " written, " +
           std::to_string(failed) + " failed" + end;
}

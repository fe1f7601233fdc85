// The few things the batch tool needs from the system beyond the core's
// seam (common/os.h). Both sides live in cli_platform.cpp.
#pragma once

#include <cstdint>
#include <string>

// Names one file on its volume, however the path to it is spelled (links,
// "./", case on Windows).
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};

bool operator==(const FileIdentity& a, const FileIdentity& b);

// True, filling identity, when path names an existing file or folder.
bool identifyFile(const char* path, FileIdentity* identity);
// True when something (also a dangling link) is at path.
bool pathExists(const char* path);
// True when path names an existing folder (also through a link).
bool isFolder(const char* path);
// The form of path in which two paths of one batch, built alike, compare
// equal when they name one file: on Windows with ASCII letters in lower
// case (the second byte of a double-byte character as it is) and '/' read
// as '\\'; elsewhere path itself.
std::string comparedForm(const std::string& path);
// path made absolute ("." and ".." resolved; on POSIX links too), or empty
// when the system cannot say.
std::string absolutePath(const std::string& path);
// The separator put between a folder and a file name.
char preferredSeparator();
bool stderrIsTerminal();
// The processors this process may run on (its affinity, as taskset or
// start /affinity set it), at least 1.
unsigned processorsForThisProcess();

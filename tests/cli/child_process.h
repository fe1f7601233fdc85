// Runs a program as a child process (POSIX only; in a cross build through
// the emulator that runs the tests) and collects what it said, optionally
// under resource limits or with a terminal as its standard error.
#pragma once

#include <string>
#include <vector>

struct ChildLimits {
    unsigned long addressSpaceBytes = 0;  // RLIMIT_AS; 0 for none
    unsigned long fileSizeBytes = 0;      // RLIMIT_FSIZE, with SIGXFSZ ignored; 0 for none
    bool stderrOnTerminal = false;        // a pseudo-terminal instead of a pipe
    std::vector<std::string> environment; // NAME=value added to the child's
};

struct ChildResult {
    int exitStatus;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
    unsigned long peakResidentBytes;  // the child's largest resident set (under an emulator, the emulator's)
};

// False where the child runs under an emulator that keeps memory limits
// from it: qemu-user accepts RLIMIT_AS from its guest but never applies it,
// as it would bind qemu's own allocations too. There a child cannot be made
// to run out of memory, and runChild refuses addressSpaceBytes.
bool addressSpaceLimitsApply();

// Throws std::runtime_error when the child cannot be started.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildLimits& limits = ChildLimits());

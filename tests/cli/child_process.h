// Runs a program as a child process (POSIX only; in a cross build through
// the emulator that runs the tests) and collects what it said, optionally
// under resource limits, with a terminal as its standard error, with a
// umask, user or ignored signals of its own, or within a time. runChild waits for
// the child; ChildProcess starts it and leaves it running while the test
// acts on it (signals it, waits for a file it makes).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildLimits {
    unsigned long addressSpaceBytes = 0;  // RLIMIT_AS; 0 for none
    unsigned long fileSizeBytes = 0;      // RLIMIT_FSIZE, with SIGXFSZ ignored; 0 for none
    bool stderrOnTerminal = false;        // a pseudo-terminal instead of a pipe
    std::string stdoutPath;               // standard output into this file (/dev/full) instead of a pipe
    std::vector<std::string> environment; // NAME=value added to the child's
    int umask = -1;                       // the child's umask; -1 for the test's
    int userId = -1;                      // the child's user and group (a root test's);
    int groupId = -1;                     // -1 for the test's
    // SIGHUP, SIGINT and SIGTERM start at their default action and no signal
    // is blocked, whatever the test runner had; these start ignored instead.
    std::vector<int> ignoredSignals;
    // A child still running this long after its start is killed (SIGKILL)
    // and reported as timed out; 0 for no limit.
    unsigned timeoutSeconds = 0;
};

struct ChildResult {
    int exitStatus;  // -1 when the child did not exit normally
    int signal;      // the signal that ended it, or 0
    bool timedOut;   // killed for outlasting timeoutSeconds
    std::string out;
    std::string err;
    unsigned long peakResidentBytes;  // the child's largest resident set (under an emulator, the emulator's)
};

// False where the child runs under an emulator that keeps memory limits
// from it: qemu-user accepts RLIMIT_AS from its guest but never applies it,
// as it would bind qemu's own allocations too. There a child cannot be made
// to run out of memory, and runChild refuses addressSpaceBytes.
bool addressSpaceLimitsApply();
// True where the child is the emulator running the program (a cross build).
bool runsUnderEmulator();

// The environment that preloads the libraries at these paths into the
// child, in this order. The loader splits LD_PRELOAD at spaces, which a
// build folder may hold, so each library is named alone and found through
// LD_LIBRARY_PATH, which only colons split. Under an emulator both must
// reach the emulated program, not the emulator.
std::vector<std::string> preloading(const std::vector<std::string>& libraryPaths);

// A child that runs while the test goes on. One start, then one finish;
// one never finished (a test that stopped early) is killed and waited for
// when the object goes.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Throws std::runtime_error when the child cannot be started.
    void start(const std::string& program, const std::vector<std::string>& args,
               const ChildLimits& limits = ChildLimits());
    // Under an emulator, the emulator's, which passes signals on to the program.
    pid_t pid() const { return child; }
    // Whether the child has ended, without waiting for it or reaping it.
    bool hasEnded() const;
    // Collects what the child says until it closes its output, then waits
    // for its end.
    ChildResult finish();

private:
    pid_t child;
    int outRead;
    int errRead;  // the pipe's or the terminal's side
    unsigned timeoutSeconds;
    long long startedAt;  // steady-clock milliseconds
};

// Starts the child and finishes it. Throws std::runtime_error when the
// child cannot be started.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildLimits& limits = ChildLimits());

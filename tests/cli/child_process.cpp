#include "cli/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A cross build runs its programs through the emulator that runs the tests
// themselves (scripts/arm64-run for arm64), so that no binfmt is needed.
#if defined(TONVALE_EMULATOR)
const char* const EMULATOR = TONVALE_EMULATOR;
#else
const char* const EMULATOR = nullptr;
#endif

void setLimit(int resource, unsigned long bytes) {
    if (bytes == 0) return;
    struct rlimit limit = {bytes, bytes};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void startChild(const std::string& program, const std::vector<std::string>& args,
                             const ChildLimits& limits, int outFd, int errFd) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (limits.fileSizeBytes) signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
    setLimit(RLIMIT_FSIZE, limits.fileSizeBytes);
    setLimit(RLIMIT_AS, limits.addressSpaceBytes);
    std::vector<char*> argv;
    if (EMULATOR) argv.push_back(const_cast<char*>(EMULATOR));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& setting : limits.environment) putenv(const_cast<char*>(setting.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
}

// Reads both streams until the child has closed them.
void collect(int outFd, int errFd, ChildResult* result) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result->out, &result->err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // End of file, or EIO from a terminal whose other side closed.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

bool addressSpaceLimitsApply() { return EMULATOR == nullptr; }

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildLimits& limits) {
    if (limits.addressSpaceBytes && !addressSpaceLimitsApply())
        throw std::runtime_error("no address-space limit can be set under the emulator");
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    // The terminal's child side is opened here, before the fork, so that it
    // is open from the start: a terminal with no child side open reads as
    // closed.
    int terminal = -1;
    int terminalChildSide = -1;
    if (limits.stderrOnTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminalChildSide = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        if (terminalChildSide < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0)
        startChild(program, args, limits, outPipe[1], terminal >= 0 ? terminalChildSide : errPipe[1]);

    close(outPipe[1]);
    close(errPipe[1]);
    if (terminalChildSide >= 0) close(terminalChildSide);
    ChildResult result{-1, "", "", 0};
    if (terminal >= 0) {
        close(errPipe[0]);
        collect(outPipe[0], terminal, &result);
        close(terminal);
    } else {
        collect(outPipe[0], errPipe[0], &result);
        close(errPipe[0]);
    }
    close(outPipe[0]);
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    result.peakResidentBytes = static_cast<unsigned long>(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

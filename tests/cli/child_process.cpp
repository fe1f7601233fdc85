#include "cli/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

// A cross build runs its programs through the emulator that runs the tests
// themselves (scripts/arm64-run for arm64), so that no binfmt is needed.
#if defined(TONVALE_EMULATOR)
const char* const EMULATOR = TONVALE_EMULATOR;
#else
const char* const EMULATOR = nullptr;
#endif

const int STOP_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};

long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setLimit(int resource, unsigned long bytes) {
    if (bytes == 0) return;
    struct rlimit limit = {bytes, bytes};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// Dispositions and the mask pass through exec: the child gets the defaults
// of a shell's command, not what the test runner may have set.
void setSignals(const ChildLimits& limits) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int stop : STOP_SIGNALS) signal(stop, SIG_DFL);
    for (int ignored : limits.ignoredSignals) signal(ignored, SIG_IGN);
    if (limits.fileSizeBytes) signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
}

// The group first: once the user is no longer root, it cannot be changed.
void setIdentity(const ChildLimits& limits) {
    if (limits.groupId >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(limits.groupId)) != 0))
        _exit(126);
    if (limits.userId >= 0 && setuid(static_cast<uid_t>(limits.userId)) != 0) _exit(126);
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void startChild(const std::string& program, const std::vector<std::string>& args,
                             const ChildLimits& limits, int outFd, int errFd) {
    if (!limits.stdoutPath.empty()) {
        outFd = open(limits.stdoutPath.c_str(), O_WRONLY);
        if (outFd < 0) _exit(126);
    }
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    setSignals(limits);
    if (limits.umask >= 0) umask(static_cast<mode_t>(limits.umask));
    setIdentity(limits);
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

// Reads both streams until the child has closed them. Past the deadline
// (0: none) the child is killed, which closes them.
void collect(pid_t child, int outFd, int errFd, long long deadline, ChildResult* result) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result->out, &result->err};
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (deadline > 0 && !result->timedOut) {
            const long long left = deadline - nowMilliseconds();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(fds, 2, wait);
        if (ready < 0) break;
        if (ready == 0) {
            kill(child, SIGKILL);
            result->timedOut = true;
            continue;
        }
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

bool runsUnderEmulator() { return EMULATOR != nullptr; }

std::vector<std::string> preloading(const std::vector<std::string>& libraryPaths) {
    std::string preload = "LD_PRELOAD=", searched = "LD_LIBRARY_PATH=";
    for (size_t i = 0; i < libraryPaths.size(); ++i) {
        const std::filesystem::path library = libraryPaths[i];
        preload += (i ? ":" : "") + library.filename().string();
        searched += (i ? ":" : "") + library.parent_path().string();
    }
    if (EMULATOR) return {"QEMU_SET_ENV=" + preload + "," + searched};
    return {preload, searched};
}

ChildProcess::ChildProcess() : child(-1), outRead(-1), errRead(-1), timeoutSeconds(0), startedAt(0) {}

ChildProcess::~ChildProcess() {
    if (child <= 0) return;
    kill(child, SIGKILL);
    close(outRead);
    close(errRead);
    waitpid(child, nullptr, 0);
}

void ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const ChildLimits& limits) {
    if (child > 0) throw std::runtime_error("the child was started already");
    if (limits.addressSpaceBytes && !addressSpaceLimitsApply())
        throw std::runtime_error("no address-space limit can be set under the emulator");
    // Close-on-exec, as the terminal's: a child keeps only its standard
    // streams, and no other child holds this one's pipes open.
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    // The terminal's child side is opened here, before the fork, so that it
    // is open from the start: a terminal with no child side open reads as
    // closed.
    int terminal = -1;
    int terminalChildSide = -1;
    if (limits.stderrOnTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminalChildSide = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminalChildSide < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    }
    startedAt = nowMilliseconds();
    child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0)
        startChild(program, args, limits, outPipe[1], terminal >= 0 ? terminalChildSide : errPipe[1]);

    close(outPipe[1]);
    close(errPipe[1]);
    if (terminalChildSide >= 0) close(terminalChildSide);
    outRead = outPipe[0];
    if (terminal >= 0) {
        close(errPipe[0]);
        errRead = terminal;
    } else {
        errRead = errPipe[0];
    }
    timeoutSeconds = limits.timeoutSeconds;
}

bool ChildProcess::hasEnded() const {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

ChildResult ChildProcess::finish() {
    if (child <= 0) throw std::runtime_error("no child was started");
    ChildResult result{-1, 0, false, "", "", 0};
    const long long deadline = timeoutSeconds ? startedAt + 1000ll * timeoutSeconds : 0;
    collect(child, outRead, errRead, deadline, &result);
    close(outRead);
    close(errRead);
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    child = -1;
    result.peakResidentBytes = static_cast<unsigned long>(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildLimits& limits) {
    ChildProcess process;
    process.start(program, args, limits);
    return process.finish();
}

// A library that tonvale-cli, run as a process by a test, is started with
// (LD_PRELOAD): it logs, in order, the calls that give an output its name
// (rename, renameat2, link, linkat: "name PATH", PATH the new name) and
// the flushes of folders (fsync on a folder: "flush-folder PATH"), one line
// each, to the file that CALL_LOG names, so that a test sees that a
// completed output's folder is flushed after the output took its name.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int logFile = -1;

__attribute__((constructor)) void openLog() {
    const char* path = getenv("CALL_LOG");
    if (!path) abort();
    logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFile < 0) abort();
}

void logLine(const std::string& what, const std::string& path) {
    // One write to a file opened for appending: lines of two threads never mix.
    const std::string line = what + " " + path + "\n";
    if (write(logFile, line.data(), line.size()) != static_cast<ssize_t>(line.size())) abort();
}

// The path a descriptor was opened on, as the system names it.
std::string pathOf(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
}

template <typename Function>
Function real(const char* name) {
    Function function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function) abort();
    return function;
}

// Logged once the call succeeded, so that the log's order is the order in
// which the names and flushes took effect.
int logNamed(int result, const char* to) {
    if (result == 0) logLine("name", to);
    return result;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    return logNamed(call(from, to), to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto call = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return logNamed(call(fromDir, from, toDir, to, flags), to);
}

extern "C" int link(const char* from, const char* to) {
    static const auto call = real<int (*)(const char*, const char*)>("link");
    return logNamed(call(from, to), to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return logNamed(call(fromDir, from, toDir, to, flags), to);
}

extern "C" int fsync(int fd) {
    static const auto call = real<int (*)(int)>("fsync");
    struct stat info;
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    const int result = call(fd);
    if (result == 0 && folder) logLine("flush-folder", pathOf(fd));
    return result;
}

// A library that tonvale-cli, run as a process by a test, is started with
// (LD_PRELOAD): its open and open64 refuse O_TMPFILE with EOPNOTSUPP, as on
// a file system without unnamed files, and pass every other open on to the
// C library. The tool then writes through its named temporaries ("~tv" and
// random characters), the way it writes where the system has no unnamed
// files, and a test can see, replace or leave them behind.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using RealOpen = int (*)(const char*, int, ...);

RealOpen realOpen = nullptr;
RealOpen realOpen64 = nullptr;

RealOpen lookUp(const char* name) {
    RealOpen found = reinterpret_cast<RealOpen>(dlsym(RTLD_NEXT, name));
    // A process that cannot open files the usual way is no test of anything.
    if (!found) abort();
    return found;
}

bool asksForUnnamedFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode is there only when the flags make a file.
int modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || asksForUnnamedFile(flags) ? va_arg(args, int) : 0;
}

int openUnlessUnnamed(RealOpen real, const char* path, int flags, int mode) {
    if (asksForUnnamedFile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    if (!realOpen) realOpen = lookUp("open");
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    return openUnlessUnnamed(realOpen, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    if (!realOpen64) realOpen64 = lookUp("open64");
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    return openUnlessUnnamed(realOpen64, path, flags, mode);
}

// The linker's wrappers of read and pread for a test program linked with
// -Wl,--wrap=read -Wl,--wrap=pread: every call of its objects, the core's
// static library included, comes here first (read_fault_posix.h).
#include <unistd.h>

#include "support/read_fault_posix.h"

// Where off_t has 32 bits, glibc's headers name pread64 instead of pread
// (_FILE_OFFSET_BITS=64), and the wrapper of pread would not be called.
static_assert(sizeof(off_t) == 8, "the core's pread must be the symbol pread");

extern "C" ssize_t __real_read(int fd, void* dest, size_t count);
extern "C" ssize_t __real_pread(int fd, void* dest, size_t count, off_t offset);

extern "C" ssize_t __wrap_read(int fd, void* dest, size_t count) { return faultyRead(fd, dest, count, __real_read); }

extern "C" ssize_t __wrap_pread(int fd, void* dest, size_t count, off_t offset) {
    return faultyPread(fd, dest, count, offset, __real_pread);
}

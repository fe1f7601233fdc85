// POSIX side of the read fault (read_fault.h): the wrappers that the linker
// puts in place of read and pread for every object of the test program,
// the core's static library included.
#include "support/read_fault.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Where off_t has 32 bits, glibc's headers name pread64 instead of pread
// (_FILE_OFFSET_BITS=64), and the wrapper of pread would not be called.
static_assert(sizeof(off_t) == 8, "the core's pread must be the symbol pread");

extern "C" ssize_t __real_read(int fd, void* dest, size_t count);
extern "C" ssize_t __real_pread(int fd, void* dest, size_t count, off_t offset);

namespace {

struct ArmedFault {
    ReadFaultKind kind;
    uint64_t at;
    dev_t device;
    ino_t inode;
    std::string path;
    bool struck;
};

ArmedFault armed = {READ_FAULT_NONE, 0, 0, 0, std::string(), false};

bool readsArmedFile(int fd) {
    struct stat info;
    return armed.kind != READ_FAULT_NONE && fstat(fd, &info) == 0 && info.st_dev == armed.device &&
           info.st_ino == armed.inode;
}

// How many of count bytes from offset on the real call may read, or -1
// with errno set for a read that fails here. A cut is made for real, once.
ssize_t bytesToRead(uint64_t offset, size_t count) {
    const uint64_t end = offset + count;
    if (armed.kind == READ_FAULT_CUT) {
        if (!armed.struck && end > armed.at) {
            armed.struck = true;
            if (truncate(armed.path.c_str(), static_cast<off_t>(armed.at)) != 0) return -1;
        }
        return static_cast<ssize_t>(count);
    }
    if (end <= armed.at) return static_cast<ssize_t>(count);
    armed.struck = true;
    if (offset < armed.at) return static_cast<ssize_t>(armed.at - offset);
    errno = EIO;
    return -1;
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* dest, size_t count) {
    if (!readsArmedFile(fd)) return __real_read(fd, dest, count);
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    const ssize_t allowed = offset < 0 ? -1 : bytesToRead(static_cast<uint64_t>(offset), count);
    return allowed < 0 ? -1 : __real_read(fd, dest, static_cast<size_t>(allowed));
}

extern "C" ssize_t __wrap_pread(int fd, void* dest, size_t count, off_t offset) {
    if (!readsArmedFile(fd)) return __real_pread(fd, dest, count, offset);
    const ssize_t allowed = bytesToRead(static_cast<uint64_t>(offset), count);
    return allowed < 0 ? -1 : __real_pread(fd, dest, static_cast<size_t>(allowed), offset);
}

bool armReadFault(const std::string& path, ReadFaultKind kind, uint64_t at) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    armed = {kind, at, info.st_dev, info.st_ino, path, false};
    return true;
}

bool readFaultStruck() { return armed.struck; }

void disarmReadFault() { armed = {READ_FAULT_NONE, 0, 0, 0, std::string(), false}; }

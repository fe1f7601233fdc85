// POSIX side of the read fault (read_fault.h): reads of the armed file,
// found by its device and inode, fail or find the file cut; every other
// read goes straight to the real call.
#include "support/read_fault.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/read_fault_posix.h"

namespace {

// Plain data, so that it is set before any constructor of a preloaded
// library arms it.
struct ArmedFault {
    ReadFaultKind kind;
    uint64_t at;
    dev_t device;
    ino_t inode;
    char path[4096];
    bool struck;
};

ArmedFault armed;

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
            if (truncate(armed.path, static_cast<off_t>(armed.at)) != 0) return -1;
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

ssize_t faultyRead(int fd, void* dest, size_t count, RealRead real) {
    if (!readsArmedFile(fd)) return real(fd, dest, count);
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    const ssize_t allowed = offset < 0 ? -1 : bytesToRead(static_cast<uint64_t>(offset), count);
    return allowed < 0 ? -1 : real(fd, dest, static_cast<size_t>(allowed));
}

ssize_t faultyPread(int fd, void* dest, size_t count, off_t offset, RealPread real) {
    if (!readsArmedFile(fd)) return real(fd, dest, count, offset);
    const ssize_t allowed = bytesToRead(static_cast<uint64_t>(offset), count);
    return allowed < 0 ? -1 : real(fd, dest, static_cast<size_t>(allowed), offset);
}

bool armReadFault(const std::string& path, ReadFaultKind kind, uint64_t at) {
    struct stat info;
    if (path.size() >= sizeof armed.path || stat(path.c_str(), &info) != 0) return false;
    disarmReadFault();
    armed.kind = kind;
    armed.at = at;
    armed.device = info.st_dev;
    armed.inode = info.st_ino;
    memcpy(armed.path, path.c_str(), path.size() + 1);
    return true;
}

bool readFaultStruck() { return armed.struck; }

void disarmReadFault() { memset(&armed, 0, sizeof armed); }

// POSIX side of the core's system seam (see os.h).
#include "common/os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Blocks from this size on are picture buffers of many megabytes.
const uint32_t LARGE_BLOCK_BYTES = 4u << 20;
const uintptr_t HUGE_PAGE_BYTES = 2u << 20;

// Asks for huge pages under a large block: its first touch then faults in
// 2 MiB at a time instead of 4 KiB, which halves the time of a pass that
// fills a fresh buffer. Only the whole huge pages inside the block are named.
static void preferHugePages(void* block, uint32_t size) {
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(HUGE_PAGE_BYTES - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

uint8_t* allocZeroed(uint32_t size) {
    if (size == 0) return nullptr;
    void* block = calloc(1, size);
    if (block && size >= LARGE_BLOCK_BYTES) preferHugePages(block, size);
    return static_cast<uint8_t*>(block);
}

void freeBlock(void* block) { free(block); }

static int toFd(OsFile file) { return static_cast<int>(file.handle); }

bool openForRead(const char* path, OsFile* file, uint64_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    file->handle = fd;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// One read call's answer: n bytes, the end of the file (0) or an error
// (-1; the callers retry an interrupted call before asking).
static ReadResult readStep(ssize_t n, uint32_t* got) {
    if (n < 0) return READ_FAILED;
    if (n == 0) return READ_ENDED;
    *got += static_cast<uint32_t>(n);
    return READ_DONE;
}

ReadResult readFile(OsFile file, uint8_t* dest, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        const ssize_t n = read(toFd(file), dest + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        const ReadResult step = readStep(n, &got);
        if (step != READ_DONE) return step;
    }
    return READ_DONE;
}

ReadResult readFileAt(OsFile file, uint64_t offset, uint8_t* dest, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        const ssize_t n = pread(toFd(file), dest + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        const ReadResult step = readStep(n, &got);
        if (step != READ_DONE) return step;
    }
    return READ_DONE;
}

CreateResult createNewFile(const char* path, OsFile* file) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
    file->handle = fd;
    return CREATE_DONE;
}

bool writeFile(OsFile file, const uint8_t* data, uint32_t size) {
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = write(toFd(file), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool flushFile(OsFile file) { return fsync(toFd(file)) == 0; }

void startWriteBack(OsFile file, uint64_t offset, uint32_t size) {
#ifdef __linux__
    sync_file_range(toFd(file), static_cast<off_t>(offset), size, SYNC_FILE_RANGE_WRITE);
#else
    (void)file, (void)offset, (void)size;
#endif
}

bool flushesBesideWrites() { return true; }

void closeFile(OsFile file) { close(toFd(file)); }

bool replaceFile(const char* from, const char* to) {
    // rename() would replace a read-only file; Windows refuses, and so do we.
    // The write bits are looked at too: for root, access() grants writing
    // whatever they say.
    struct stat target;
    if (stat(to, &target) == 0 &&
        (access(to, W_OK) != 0 || (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        return false;
    return rename(from, to) == 0;
}

bool removeFile(const char* path) { return unlink(path) == 0; }

bool isLeadByte(uint8_t) { return false; }

bool isPathSeparator(char c) { return c == '/'; }

// POSIX side of the core's system seam (see os.h).
#include "common/os.h"
#include "common/path_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Blocks from this size on are picture buffers of many megabytes.
const uint32_t LARGE_BLOCK_BYTES = 4u << 20;
const uintptr_t HUGE_PAGE_BYTES = 2u << 20;

// Asks for huge pages under a large block: its first touch then faults in
// 2 MiB at a time instead of 4 KiB, so a pass that fills a fresh buffer
// spends far less of its time in page faults (docs/performance.md, "Huge
// pages for large blocks"). Only the whole huge pages inside the block are
// named.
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

// The kind of a file opened for reading. A folder keeps the cause of a
// path that cannot be opened.
static OpenResult kindOfOpened(int fd, uint64_t* size) {
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return OPEN_FAILED;
    if (!S_ISREG(info.st_mode)) return OPEN_NOT_REGULAR;
    *size = static_cast<uint64_t>(info.st_size);
    return OPEN_DONE;
}

// Looked at before it is opened: opening a device may act on its own (a
// watchdog arms, a tape rewinds), so anything but a regular file or a folder
// is refused unopened. What is opened is looked at again, in case another
// file took the name meanwhile; it is opened without waiting, as a FIFO's
// open would wait for a writer. A regular file then reads as it would have;
// the flag is cleared all the same.
OpenResult openForRead(const char* path, OsFile* file, uint64_t* size) {
    struct stat named;
    if (stat(path, &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) return OPEN_NOT_REGULAR;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return OPEN_FAILED;
    OpenResult kind = kindOfOpened(fd, size);
    if (kind == OPEN_DONE && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) kind = OPEN_FAILED;
    if (kind != OPEN_DONE) {
        close(fd);
        return kind;
    }
    file->handle = fd;
    return OPEN_DONE;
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

void closeFile(OsFile file) { close(toFd(file)); }

bool isLeadByte(uint8_t) { return false; }

bool isPathSeparator(char c) { return c == '/'; }

// The kind of the entry name in folder: the listing's own word where it
// gives one, else lstat, and stat behind a link.
static FolderEntryKind kindOfEntry(int folder, const struct dirent* entry) {
    if (entry->d_type == DT_DIR) return ENTRY_FOLDER;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return ENTRY_FILE;
    struct stat info;
    if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return ENTRY_FILE;
    if (S_ISDIR(info.st_mode)) return ENTRY_FOLDER;
    if (!S_ISLNK(info.st_mode)) return ENTRY_FILE;
    return fstatat(folder, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode) ? ENTRY_LINKED_FOLDER : ENTRY_FILE;
}

// O_DIRECTORY: anything else at path fails to open, a FIFO without waiting.
bool listFolder(const char* path, FolderLinks links, void (*take)(void* context, const FolderEntry& entry),
                void* context) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == FOLDER_NOT_LINK ? O_NOFOLLOW : 0);
    const int fd = open(path, flags);
    if (fd < 0) return false;
    DIR* folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return false;
    }
    bool complete = true;
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(folder);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        if (isDotOrDotDot(entry->d_name)) continue;
        const FolderEntry found = {entry->d_name, kindOfEntry(fd, entry), false};
        take(context, found);
    }
    closedir(folder);
    return complete;
}

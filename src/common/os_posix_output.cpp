// POSIX side of the output half of the core's system seam (see os_output.h).
#include "common/os_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/random.h>
#endif

#include "common/path_bytes.h"
#include "common/path_name.h"

static int toFd(OsFile file) { return static_cast<int>(file.handle); }

CreateResult createNewFile(const char* path, OsFile* file) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
    file->handle = fd;
    return CREATE_DONE;
}

// The name by which another call reaches an open descriptor.
static void descriptorPath(int fd, char (&path)[32]) { snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }

bool createUnnamedFile(const char* folderPath, OsFile* file) {
#ifdef O_TMPFILE
    const int fd = open(folderPath[0] ? folderPath : ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Naming it later goes through /proc; without /proc it is never made.
    char path[32];
    descriptorPath(fd, path);
    struct stat info;
    if (stat(path, &info) != 0) {
        close(fd);
        return false;
    }
    file->handle = fd;
    return true;
#else
    (void)folderPath, (void)file;
    return false;
#endif
}

CreateResult nameUnnamedFile(OsFile file, const char* path) {
    char source[32];
    descriptorPath(toFd(file), source);
    if (linkat(AT_FDCWD, source, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return CREATE_DONE;
    return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
}

TargetKind targetKind(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0) return errno == ENOENT ? TARGET_NONE : TARGET_FILE;
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return TARGET_STREAM;
    if (S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode)) return TARGET_REFUSED;
    return TARGET_FILE;
}

// Opened without waiting, which a FIFO without a reader refuses with ENXIO
// instead of blocking; writes then wait again as usual.
StreamResult openStreamForWrite(const char* path, OsFile* file) {
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? STREAM_NO_READER : STREAM_FAILED;
    struct stat info;
    const bool stream = fstat(fd, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
    if (!stream || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return STREAM_FAILED;
    }
    file->handle = fd;
    return STREAM_DONE;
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

bool writeFileAt(OsFile file, uint64_t offset, const uint8_t* data, uint32_t size) {
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(toFd(file), data + done, size - done, static_cast<off_t>(offset + done));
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

bool isFileAt(OsFile file, const char* path) {
    struct stat open, named;
    return fstat(toFd(file), &open) == 0 && lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

void takePermissionsOf(const char* target, OsFile file, const char*) {
    struct stat old;
    if (lstat(target, &old) != 0 || !S_ISREG(old.st_mode)) return;
    mode_t mode = old.st_mode & 07777;
    // A set-user or set-group bit is kept only with the owner it names.
    if (fchown(toFd(file), old.st_uid, old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    fchmod(toFd(file), mode);
}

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

// True when the error says that the file system lacks the call, not that
// the call failed.
static bool lacksTheCall(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

MoveResult moveToNewName(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return MOVE_DONE;
    if (errno == EEXIST) return MOVE_EXISTS;
    if (!lacksTheCall(errno)) return MOVE_FAILED;
#endif
    // A second name that cannot replace anything, then the first one goes.
    if (link(from, to) == 0) {
        unlink(from);
        return MOVE_DONE;
    }
    if (errno == EEXIST) return MOVE_EXISTS;
    if (!lacksTheCall(errno)) return MOVE_FAILED;
    // A file system with neither (FAT without rename flags): the name is
    // looked at just before the move.
    struct stat there;
    if (lstat(to, &there) == 0) return MOVE_EXISTS;
    return rename(from, to) == 0 ? MOVE_DONE : MOVE_FAILED;
}

bool flushFolderOf(const char* path) {
    char folder[PATH_BYTES];
    const size_t length = fileNameStart(path);
    if (length >= sizeof folder) return false;
    memcpy(folder, path, length);
    folder[length] = '\0';
    const int fd = open(length ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems flush names with every change and refuse the call.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    close(fd);
    return flushed;
}

bool removeFile(const char* path) { return unlink(path) == 0; }

// Another worker may make the same folder at the same moment: its EEXIST
// is a folder there.
FolderResult makeFolder(const char* path) {
    if (mkdir(path, 0777) == 0) return FOLDER_MADE;
    if (errno != EEXIST) return FOLDER_FAILED;
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? FOLDER_THERE : FOLDER_BLOCKED;
}

bool fillRandom(uint8_t* dest, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
#ifdef __linux__
        const ssize_t n = getrandom(dest + got, size - got, 0);
#else
        const ssize_t n = -1;
        errno = ENOSYS;
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint32_t>(n);
    }
    if (got == size) return true;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::read(fd, dest, size) == static_cast<ssize_t>(size);
    close(fd);
    return read;
}

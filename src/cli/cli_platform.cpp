/*
 * Answers questions about files, paths, the error stream and processors through one set of
 * functions, with a Windows and a POSIX body chosen at compile time. Two paths can be matched by
 * asking the system, where identifyFile fills the identities that operator== compares, or by text
 * alone through comparedForm, which needs no file to exist. The processor count is platform code
 * with a shared fallback on top. Nothing is remembered between calls, so each answer holds only
 * for the moment it was asked.
 */
#include "cli/cli_platform.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <thread>

// Both parts must match, since an index is unique only within its volume.
bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

#ifdef _WIN32

// The Windows command line does not expand "*.bmp"; the C runtime does it
// when this is set, as users of a batch tool expect.
extern "C" {
int _dowildcard = -1;
}

bool identifyFile(const char* path, FileIdentity* identity) {
    // No access is asked for, so a file that another program holds open
    // unshared can still be identified. Folders need backup semantics.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok) return false;
    identity->volume = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool pathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string comparedForm(const std::string& path) {
    std::string form = path;
    for (size_t i = 0; i < form.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(form[i]);
        // The second byte of a pair can have the value of a letter or of '/' or '\\', so the pair
        // is stepped over whole. "C:/Pics/A.BMP" becomes "c:\\pics\\a.bmp".
        if (IsDBCSLeadByte(c) && i + 1 < form.size()) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z') form[i] = static_cast<char>(c + ('a' - 'A'));
        if (c == '/') form[i] = '\\';
    }
    return form;
}

std::string absolutePath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // When the buffer is too small, the call returns the size it needs, so a length of MAX_PATH or
    // more means full holds no path.
    return length > 0 && length < MAX_PATH ? std::string(full, length) : std::string();
}

char preferredSeparator() { return '\\'; }

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

static unsigned usableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 0;
    unsigned count = 0;
    // Each round clears the lowest set bit, so a mask of binary 1011 counts 3.
    for (; process; process &= process - 1) ++count;
    return count;
}

#else

bool identifyFile(const char* path, FileIdentity* identity) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    identity->volume = static_cast<uint64_t>(info.st_dev);
    identity->index = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool pathExists(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0;
}

bool isFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string comparedForm(const std::string& path) { return path; }

std::string absolutePath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, unlike the Windows call.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    const std::string full = resolved;
    free(resolved);
    return full;
}

char preferredSeparator() { return '/'; }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

static unsigned usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return 0;
}

#endif

// A 0 from usableProcessors means the affinity is unknown. hardware_concurrency may also return 0,
// hence the final 1, which keeps the result fit to divide by or share out.
unsigned processorsForThisProcess() {
    unsigned processors = usableProcessors();
    if (processors == 0) processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

// Windows side of the core's system seam (see os.h).
#include "common/os.h"

#include <windows.h>

#include <cstring>

#include "common/path_bytes.h"
#include "common/path_name.h"

uint8_t* allocZeroed(uint32_t size) {
    if (size == 0) return nullptr;
    return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
}

void freeBlock(void* block) {
    if (block) GlobalFree(block);
}

static HANDLE toHandle(OsFile file) { return reinterpret_cast<HANDLE>(file.handle); }

// Pipes and devices (GetFileType) are not read: a picture is a file on a disk.
// A named pipe whose every instance has a client already cannot even be
// opened; its ERROR_PIPE_BUSY, which only pipes give, tells what it is. (The
// batch tool's look at its inputs connects to a pipe and takes an instance.)
OpenResult openForRead(const char* path, OsFile* file, uint64_t* size) {
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_PIPE_BUSY ? OPEN_NOT_REGULAR : OPEN_FAILED;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return OPEN_NOT_REGULAR;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        CloseHandle(h);
        return OPEN_FAILED;
    }
    file->handle = reinterpret_cast<intptr_t>(h);
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return OPEN_DONE;
}

// One ReadFile's answer. FALSE is an error, except that a read at an offset
// (OVERLAPPED) on a synchronous handle reports the end of the file as FALSE
// with ERROR_HANDLE_EOF; TRUE with no bytes is the end of the file.
static ReadResult readStep(BOOL read, DWORD n, uint32_t* got) {
    if (!read) return GetLastError() == ERROR_HANDLE_EOF ? READ_ENDED : READ_FAILED;
    if (n == 0) return READ_ENDED;
    *got += n;
    return READ_DONE;
}

ReadResult readFile(OsFile file, uint8_t* dest, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        DWORD n = 0;
        const BOOL read = ReadFile(toHandle(file), dest + got, size - got, &n, nullptr);
        const ReadResult step = readStep(read, n, &got);
        if (step != READ_DONE) return step;
    }
    return READ_DONE;
}

// A synchronous handle reads at the offset that OVERLAPPED names.
ReadResult readFileAt(OsFile file, uint64_t offset, uint8_t* dest, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD n = 0;
        const BOOL read = ReadFile(toHandle(file), dest + got, size - got, &n, &at);
        const ReadResult step = readStep(read, n, &got);
        if (step != READ_DONE) return step;
    }
    return READ_DONE;
}

void closeFile(OsFile file) { CloseHandle(toHandle(file)); }

bool isLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }

bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// A folder with the reparse-point attribute is a link to one (a symbolic
// link or junction; Wine 8.0 shows a Unix link to a folder so).
static FolderEntryKind kindOfEntry(DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENTRY_FILE;
    return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? ENTRY_LINKED_FOLDER : ENTRY_FOLDER;
}

// "path\*" for FindFirstFileA, in PATH_BYTES; false when it does not fit.
// A path that ends in a separator ("C:\", "C:") takes no other.
static bool patternFor(const char* path, char (&pattern)[PATH_BYTES]) {
    const size_t length = strlen(path);
    const bool separated = length == 0 || fileNameStart(path) == length;
    if (length + (separated ? 0 : 1) + 1 >= PATH_BYTES) return false;
    memcpy(pattern, path, length);
    size_t end = length;
    if (!separated) pattern[end++] = '\\';
    pattern[end++] = '*';
    pattern[end] = '\0';
    return true;
}

bool listFolder(const char* path, FolderLinks links, void (*take)(void* context, const FolderEntry& entry),
                void* context) {
    if (links == FOLDER_NOT_LINK) {
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || kindOfEntry(attributes) != ENTRY_FOLDER) return false;
    }
    char pattern[PATH_BYTES];
    if (!patternFor(path, pattern)) return false;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    // A root folder with nothing in it has no "." either.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (isDotOrDotDot(data.cFileName)) continue;
        const FolderEntry found = {data.cFileName, kindOfEntry(data.dwFileAttributes),
                                   (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0};
        take(context, found);
    } while (FindNextFileA(search, &data));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
}

// Windows side of the core's system seam (see os.h).
#include "common/os.h"

#include <windows.h>

uint8_t* allocZeroed(uint32_t size) {
    if (size == 0) return nullptr;
    return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
}

void freeBlock(void* block) {
    if (block) GlobalFree(block);
}

static HANDLE toHandle(OsFile file) { return reinterpret_cast<HANDLE>(file.handle); }

bool openForRead(const char* path, OsFile* file, uint64_t* size) {
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        CloseHandle(h);
        return false;
    }
    file->handle = reinterpret_cast<intptr_t>(h);
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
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

CreateResult createNewFile(const char* path, OsFile* file) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CREATE_EXISTS
                                                                           : CREATE_FAILED;
    }
    file->handle = reinterpret_cast<intptr_t>(h);
    return CREATE_DONE;
}

bool writeFile(OsFile file, const uint8_t* data, uint32_t size) {
    DWORD written = 0;
    if (!WriteFile(toHandle(file), data, size, &written, nullptr)) return false;
    return written == size;
}

bool flushFile(OsFile file) { return FlushFileBuffers(toHandle(file)) != 0; }

// The cache manager's lazy writer already writes behind.
void startWriteBack(OsFile, uint64_t, uint32_t) {}

bool flushesBesideWrites() { return false; }

void closeFile(OsFile file) { CloseHandle(toHandle(file)); }

bool replaceFile(const char* from, const char* to) {
    // Windows refuses to move over a read-only file; Wine does not, so the
    // attribute is checked here as well.
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

bool isLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }

bool isPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

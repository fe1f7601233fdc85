// Windows side of the output half of the core's system seam (see os_output.h).
#include "common/os_output.h"

#include <windows.h>
// After windows.h: RtlGenRandom (advapi32's SystemFunction036).
#include <ntsecapi.h>

static HANDLE toHandle(OsFile file) { return reinterpret_cast<HANDLE>(file.handle); }

// Deleting is shared, so that a console control handler can remove a
// temporary that a worker still holds open (the name goes when it closes).
CreateResult createNewFile(const char* path, OsFile* file) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CREATE_EXISTS
                                                                           : CREATE_FAILED;
    }
    file->handle = reinterpret_cast<intptr_t>(h);
    return CREATE_DONE;
}

// Windows has no files without names.
bool createUnnamedFile(const char*, OsFile*) { return false; }
CreateResult nameUnnamedFile(OsFile, const char*) { return CREATE_FAILED; }

static bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A handle with no access asked for tells the kind of what is there, a file
// that another program holds open unshared included. Folders need backup
// semantics.
static HANDLE openToLookAt(const char* path) {
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// WaitNamedPipeA tells a named pipe without connecting to it: TRUE when an
// instance waits for a client, ERROR_SEM_TIMEOUT when all have one. Opening
// the pipe to look would connect as its client and take the instance that
// the write is to have: a server of one instance would seem to have no reader.
static bool isNamedPipe(const char* path) { return WaitNamedPipeA(path, 1) || GetLastError() == ERROR_SEM_TIMEOUT; }

TargetKind targetKind(const char* path) {
    if (isNamedPipe(path)) return TARGET_STREAM;
    HANDLE h = openToLookAt(path);
    if (h == INVALID_HANDLE_VALUE) return isNotFound(GetLastError()) ? TARGET_NONE : TARGET_FILE;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? TARGET_STREAM : TARGET_FILE;
}

StreamResult openStreamForWrite(const char* path, OsFile* file) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_PIPE_BUSY || error == ERROR_PIPE_NOT_CONNECTED ? STREAM_NO_READER : STREAM_FAILED;
    }
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        CloseHandle(h);
        return STREAM_FAILED;
    }
    file->handle = reinterpret_cast<intptr_t>(h);
    return STREAM_DONE;
}

bool writeFile(OsFile file, const uint8_t* data, uint32_t size) {
    DWORD written = 0;
    if (!WriteFile(toHandle(file), data, size, &written, nullptr)) return false;
    return written == size;
}

bool writeFileAt(OsFile file, uint64_t offset, const uint8_t* data, uint32_t size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(toHandle(file), data, size, &written, &at)) return false;
    return written == size;
}

bool flushFile(OsFile file) { return FlushFileBuffers(toHandle(file)) != 0; }

// The cache manager's lazy writer already writes behind.
void startWriteBack(OsFile, uint64_t, uint32_t) {}

bool flushesBesideWrites() { return false; }

static bool identify(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

bool isFileAt(OsFile file, const char* path) {
    BY_HANDLE_FILE_INFORMATION open, named;
    HANDLE h = openToLookAt(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = identify(toHandle(file), &open) && identify(h, &named);
    CloseHandle(h);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

// Read-only targets are refused before this (replaceFile).
void takePermissionsOf(const char* target, OsFile, const char* filePath) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD old = GetFileAttributesA(target);
    if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DIRECTORY) || !(old & kept)) return;
    const DWORD now = GetFileAttributesA(filePath);
    if (now != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(filePath, (now & ~FILE_ATTRIBUTE_NORMAL) | (old & kept));
}

bool replaceFile(const char* from, const char* to) {
    // Windows refuses to move over a read-only file; Wine does not, so the
    // attribute is checked here as well.
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

MoveResult moveToNewName(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return MOVE_DONE;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MOVE_EXISTS : MOVE_FAILED;
}

bool flushFolderOf(const char*) { return true; }

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

FolderResult makeFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return FOLDER_MADE;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return FOLDER_FAILED;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FOLDER_FAILED;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? FOLDER_THERE : FOLDER_BLOCKED;
}

bool fillRandom(uint8_t* dest, uint32_t size) { return RtlGenRandom(dest, size) != FALSE; }

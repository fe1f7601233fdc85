// The portable core's only way to the operating system: zero-filled blocks,
// reading files and listing folders; writing them is the seam's other half
// (os_output.h).
// os_win32.cpp makes the kernel calls of the Windows program (GlobalAlloc,
// CreateFileA, ...); os_posix.cpp uses their POSIX counterparts. Nothing
// else in src/common, src/image or src/colour includes a platform header.
#pragma once

#include <cstdint>

// A zero-filled block of size bytes, or null when size is 0 or the memory
// cannot be had. Free it with freeBlock.
uint8_t* allocZeroed(uint32_t size);
// Frees a block from allocZeroed; null is ignored.
void freeBlock(void* block);

// An open file. handle is the platform's own (a HANDLE or a descriptor).
struct OsFile {
    intptr_t handle;
};

// Opens an existing regular file for reading, shared with nobody. On
// success fills file and size (the whole 64-bit length). Whatever else is
// at path (a FIFO, a device) is OPEN_NOT_REGULAR, found without waiting for
// a writer (outside Windows, without opening it); a folder, or nothing, is
// OPEN_FAILED.
enum OpenResult { OPEN_DONE, OPEN_FAILED, OPEN_NOT_REGULAR };
OpenResult openForRead(const char* path, OsFile* file, uint64_t* size);
// How a read went: every byte asked arrived, or the file ended before them,
// or the system reported an error. Unless READ_DONE, what dest holds is
// unspecified.
enum ReadResult { READ_DONE, READ_ENDED, READ_FAILED };
// Reads size bytes into dest from where the file stands.
ReadResult readFile(OsFile file, uint8_t* dest, uint32_t size);
// Reads size bytes from offset on into dest.
ReadResult readFileAt(OsFile file, uint64_t offset, uint8_t* dest, uint32_t size);
void closeFile(OsFile file);

// True when byte is the first byte of a double-byte character in the code
// page that paths are written in (code page 932 on the Windows program).
bool isLeadByte(uint8_t byte);
// True when c separates folders in a path.
bool isPathSeparator(char c);

// What an entry of a folder is, as listFolder finds it.
enum FolderEntryKind {
    ENTRY_FILE,           // anything but a folder: a link to a file is its file
    ENTRY_FOLDER,         // a folder itself
    ENTRY_LINKED_FOLDER,  // a symbolic link or reparse point that leads to a folder
};
struct FolderEntry {
    const char* name;  // without any folder
    FolderEntryKind kind;
    bool hiddenMark;   // the system's own mark (Windows's hidden attribute), not a leading dot
};
// Whether the folder listed may be reached through a link itself: a folder
// given by the user may; one found inside a listed folder may not, so that
// a folder that became a link after it was listed is not entered.
enum FolderLinks { FOLDER_MAY_BE_LINK, FOLDER_NOT_LINK };
// Calls take(context, entry) for every entry of the folder at path but "."
// and "..", in the system's order. False when the folder cannot be read
// (entries already taken stay taken).
bool listFolder(const char* path, FolderLinks links, void (*take)(void* context, const FolderEntry& entry),
                void* context);

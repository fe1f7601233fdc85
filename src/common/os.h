// The portable core's only way to the operating system: zero-filled blocks
// and whole-file input and output. os_win32.cpp makes the kernel calls of the
// Windows program (GlobalAlloc, CreateFileA, ...); os_posix.cpp uses their
// POSIX counterparts. Nothing else in src/common, src/image or src/colour
// includes a platform header.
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

// Opens an existing file for reading, shared with nobody. On success fills
// file and size (the whole 64-bit length) and returns true.
bool openForRead(const char* path, OsFile* file, uint64_t* size);
// How a read went: every byte asked arrived, or the file ended before them,
// or the system reported an error. Unless READ_DONE, what dest holds is
// unspecified.
enum ReadResult { READ_DONE, READ_ENDED, READ_FAILED };
// Reads size bytes into dest from where the file stands.
ReadResult readFile(OsFile file, uint8_t* dest, uint32_t size);
// Reads size bytes from offset on into dest.
ReadResult readFileAt(OsFile file, uint64_t offset, uint8_t* dest, uint32_t size);
enum CreateResult { CREATE_DONE, CREATE_EXISTS, CREATE_FAILED };
// Creates a file that must not exist yet, for writing, shared with nobody.
CreateResult createNewFile(const char* path, OsFile* file);
// Writes all size bytes; false on any failure or short write.
bool writeFile(OsFile file, const uint8_t* data, uint32_t size);
// Forces what was written to the medium.
bool flushFile(OsFile file);
// Has the system start writing size bytes from offset on to the medium now,
// without waiting for it, so that a later flushFile waits for less. Linux
// holds written data back until a flush or a threshold; Windows's cache
// manager writes behind on its own, and there it does nothing.
void startWriteBack(OsFile file, uint64_t offset, uint32_t size);
// Whether flushFile may run on one thread while another writes to the same
// file without holding the writes up. Linux lets both go on; on Windows the
// requests on one synchronous handle go one at a time.
bool flushesBesideWrites();
void closeFile(OsFile file);
// Puts the file at from in place of the one at to (which may exist) in one
// step, so that to is either the old file or the complete new one. Fails,
// leaving both, when to exists and may not be written.
bool replaceFile(const char* from, const char* to);
bool removeFile(const char* path);

// True when byte is the first byte of a double-byte character in the code
// page that paths are written in (code page 932 on the Windows program).
bool isLeadByte(uint8_t byte);
// True when c separates folders in a path.
bool isPathSeparator(char c);

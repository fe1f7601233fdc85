// The output half of the core's system seam (os.h): the steps by which
// ReplacingFile makes a file without ever losing the one it replaces.
// os_posix_output.cpp and os_win32_output.cpp are its two sides.
#pragma once

#include <cstdint>

#include "common/os.h"

enum CreateResult { CREATE_DONE, CREATE_EXISTS, CREATE_FAILED };
// Creates a file that must not exist yet, for writing. No other process may
// read or write it while it is open; on Windows it may be deleted, which
// lets a stopping process remove it while it still holds it open.
CreateResult createNewFile(const char* path, OsFile* file);
// Creates a file without a name in the folder of folderPath (a path that
// ends in a separator, or "" for the current folder), for writing; it
// vanishes with the process unless nameUnnamedFile names it. False where
// the system or the file system has no such files (only Linux has them).
bool createUnnamedFile(const char* folderPath, OsFile* file);
// Gives the unnamed file the name path, which must not exist yet.
CreateResult nameUnnamedFile(OsFile file, const char* path);

// What stands at a path an output is to be written to.
enum TargetKind {
    TARGET_NONE,     // nothing
    TARGET_FILE,     // a regular file, a folder or a symbolic link: replaced, or refused
    TARGET_STREAM,   // a character device or a FIFO: written into, never replaced
    TARGET_REFUSED,  // a block device or a socket: never written
};
// Looks at path itself: a symbolic link is a TARGET_FILE, whatever it points to.
TargetKind targetKind(const char* path);
enum StreamResult { STREAM_DONE, STREAM_NO_READER, STREAM_FAILED };
// Opens a character device or FIFO at path for writing without waiting for
// a reader: a FIFO that nobody reads is STREAM_NO_READER. Anything else
// found there, a file put in its place meanwhile among them, is STREAM_FAILED.
StreamResult openStreamForWrite(const char* path, OsFile* file);

// Writes all size bytes; false on any failure or short write.
bool writeFile(OsFile file, const uint8_t* data, uint32_t size);
// Writes all size bytes from offset on, wherever the file stands; a file
// shorter than offset grows, zero-filled up to it.
bool writeFileAt(OsFile file, uint64_t offset, const uint8_t* data, uint32_t size);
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

// True when path names the very file that file is open on, not one put in
// its place.
bool isFileAt(OsFile file, const char* path);
// Gives file, open at filePath, what the regular file at target holds
// beside its bytes: on POSIX its permission bits, and its owner and group
// where the process may set them (without them, no set-user or set-group
// bit); on Windows its hidden and system attributes, which a replacing
// move would otherwise drop (the permissions are the folder's there).
// Nothing where target is no regular file.
void takePermissionsOf(const char* target, OsFile file, const char* filePath);
// Puts the file at from in place of the one at to (which may exist) in one
// step, so that to is either the old file or the complete new one. Fails,
// leaving both, when to exists and may not be written.
bool replaceFile(const char* from, const char* to);
// Gives the file at from the name to in one step, unless something is at to
// by then: that stays, and from too (MOVE_EXISTS).
enum MoveResult { MOVE_DONE, MOVE_EXISTS, MOVE_FAILED };
MoveResult moveToNewName(const char* from, const char* to);
// Forces the names in the folder of path to the medium, so that a file just
// put there survives a power loss. True where the system does that with the
// move itself (Windows: MOVEFILE_WRITE_THROUGH).
bool flushFolderOf(const char* path);
bool removeFile(const char* path);
// Makes the folder at path, whose parent must exist (on POSIX with 0777
// less the umask). FOLDER_THERE when a folder is there already, a link to
// one included; FOLDER_BLOCKED when something else has its name.
enum FolderResult { FOLDER_MADE, FOLDER_THERE, FOLDER_BLOCKED, FOLDER_FAILED };
FolderResult makeFolder(const char* path);

// Fills size bytes with random ones from the system; false when it has none.
bool fillRandom(uint8_t* dest, uint32_t size);

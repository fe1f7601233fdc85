#include "common/replacing_file.h"

#include <cstring>

#include "common/os_output.h"
#include "common/path_name.h"
#include "common/result_codes.h"

namespace {

// Lower case only: Windows names ignore case.
const char NAME_CHARS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const uint32_t NAME_CHAR_COUNT = sizeof NAME_CHARS - 1;
// A name taken already is one chance in 36^10 for each file in the folder;
// more than a few tries in a row means that something else is wrong.
const uint32_t MAX_ATTEMPTS = 16;

}  // namespace

ReplacingFile::ReplacingFile()
    : file{0}, kind(KIND_NONE), failed(false), streamWritten(false), rules{false, false}, written(0),
      targetPath{}, temporary{{}, nullptr, nullptr} {}

// A fresh random name in the target's folder.
bool ReplacingFile::makeTemporaryPath() {
    uint8_t random[TEMPORARY_RANDOM_CHARS];
    if (!fillRandom(random, sizeof random)) return false;
    const size_t folder = fileNameStart(targetPath);
    char* name = temporary.path + folder;
    memcpy(temporary.path, targetPath, folder);
    memcpy(name, TEMPORARY_PREFIX, sizeof TEMPORARY_PREFIX - 1);
    for (uint32_t i = 0; i < TEMPORARY_RANDOM_CHARS; ++i)
        name[sizeof TEMPORARY_PREFIX - 1 + i] = NAME_CHARS[random[i] % NAME_CHAR_COUNT];
    name[TEMPORARY_NAME_BYTES] = '\0';
    return true;
}

int ReplacingFile::begin(const char* target, const WriteRules& targetRules) {
    abandon();
    failed = false;
    streamWritten = false;
    written = 0;
    rules = targetRules;
    if (strlen(target) >= PATH_BYTES) return IMG_FILE_ERROR;
    strncpy(targetPath, target, PATH_BYTES);
    if (rules.streamsInPlace) {
        switch (targetKind(target)) {
        case TARGET_STREAM: return beginStream();
        case TARGET_REFUSED: return IMG_NOT_WRITABLE;
        default: break;
        }
    }
    return beginTemporary();
}

int ReplacingFile::beginStream() {
    switch (openStreamForWrite(targetPath, &file)) {
    case STREAM_DONE: kind = KIND_STREAM; return IMG_OK;
    case STREAM_NO_READER: return IMG_NO_READER;
    default: return IMG_FILE_ERROR;
    }
}

// Every target gets the same room for a temporary's name beside it,
// whether or not this system will need the name.
int ReplacingFile::beginTemporary() {
    const size_t folder = fileNameStart(targetPath);
    if (folder + TEMPORARY_NAME_BYTES >= PATH_BYTES) return IMG_TEMPORARY_TOO_LONG;
    char folderPath[PATH_BYTES];
    memcpy(folderPath, targetPath, folder);
    folderPath[folder] = '\0';
    if (createUnnamedFile(folderPath, &file)) {
        kind = KIND_UNNAMED;
        return IMG_OK;
    }
    return createNamedTemporary();
}

// Made and listed in one step, so that a stopping process finds it.
int ReplacingFile::createNamedTemporary() {
    for (uint32_t attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        if (!makeTemporaryPath()) return IMG_FILE_ERROR;
        std::lock_guard<std::mutex> held(pendingTemporariesLock());
        const CreateResult created = createNewFile(temporary.path, &file);
        if (created == CREATE_EXISTS) continue;
        if (created == CREATE_FAILED) return IMG_FILE_ERROR;
        addPendingTemporary(&temporary);
        kind = KIND_NAMED;
        return IMG_OK;
    }
    return IMG_FILE_ERROR;
}

// A file's bytes go at the end of what was written (writeAt's parts
// included), the same on every system, whatever the file's position.
bool ReplacingFile::write(const uint8_t* data, uint32_t size) {
    if (kind == KIND_STREAM) {
        if (failed || !writeFile(file, data, size)) {
            failed = true;
            return false;
        }
        streamWritten = true;
        written += size;
        return true;
    }
    return writeAt(written, data, size);
}

bool ReplacingFile::writeAt(uint64_t offset, const uint8_t* data, uint32_t size) {
    if (kind == KIND_STREAM) return offset == written && write(data, size);
    if (kind == KIND_NONE || failed) return false;
    if (!writeFileAt(file, offset, data, size)) {
        failed = true;
        return false;
    }
    // The data starts on its way to the disk while the caller makes more.
    startWriteBack(file, offset, size);
    if (offset + size > written) written = offset + size;
    return true;
}

// A stream has no medium to flush.
bool ReplacingFile::flushWritten() { return kind == KIND_STREAM || (kind != KIND_NONE && flushFile(file)); }

int ReplacingFile::commit() {
    if (kind == KIND_NONE) return IMG_FILE_ERROR;
    if (kind == KIND_STREAM && !failed) {
        closeFile(file);
        kind = KIND_NONE;
        return IMG_OK;
    }
    if (failed) {
        const bool partly = streamWritten;
        abandon();
        return partly ? IMG_PARTLY_WRITTEN : IMG_FILE_ERROR;
    }
    if (rules.replaceExisting) takePermissionsOf(targetPath, file, temporary.path);
    if (!flushFile(file)) {
        abandon();
        return IMG_FILE_ERROR;
    }
    int result = moveIntoPlace();
    if (result == IMG_OK && !flushFolderOf(targetPath)) result = IMG_FILE_ERROR;
    return result;
}

int ReplacingFile::moveIntoPlace() {
    const int result = kind == KIND_NAMED ? moveNamedTemporary() : nameUnnamedTemporary();
    if (kind != KIND_NONE) closeFile(file);
    kind = KIND_NONE;
    return result;
}

// Moved only while its name still leads to this file: a file that another
// process put under that name is neither moved nor removed.
int ReplacingFile::moveNamedTemporary() {
    std::lock_guard<std::mutex> held(pendingTemporariesLock());
    dropPendingTemporary(&temporary);
    if (!isFileAt(file, temporary.path)) return IMG_TEMPORARY_CHANGED;
    closeFile(file);
    kind = KIND_NONE;
    int result = IMG_FILE_ERROR;
    if (rules.replaceExisting) {
        if (replaceFile(temporary.path, targetPath)) result = IMG_OK;
    } else {
        const MoveResult moved = moveToNewName(temporary.path, targetPath);
        if (moved == MOVE_DONE) result = IMG_OK;
        if (moved == MOVE_EXISTS) result = IMG_OUTPUT_EXISTS;
    }
    if (result != IMG_OK) removeFile(temporary.path);
    return result;
}

// A name that cannot replace anything is the target's own; a replacing
// rename needs a named temporary for its one step.
int ReplacingFile::nameUnnamedTemporary() {
    if (!rules.replaceExisting) {
        switch (nameUnnamedFile(file, targetPath)) {
        case CREATE_DONE: return IMG_OK;
        case CREATE_EXISTS: return IMG_OUTPUT_EXISTS;
        default: return IMG_FILE_ERROR;
        }
    }
    for (uint32_t attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        if (!makeTemporaryPath()) return IMG_FILE_ERROR;
        std::lock_guard<std::mutex> held(pendingTemporariesLock());
        const CreateResult named = nameUnnamedFile(file, temporary.path);
        if (named == CREATE_EXISTS) continue;
        if (named == CREATE_FAILED) return IMG_FILE_ERROR;
        const bool replaced = replaceFile(temporary.path, targetPath);
        if (!replaced) removeFile(temporary.path);
        return replaced ? IMG_OK : IMG_FILE_ERROR;
    }
    return IMG_FILE_ERROR;
}

void ReplacingFile::abandon() {
    if (kind == KIND_NONE) return;
    if (kind == KIND_NAMED) {
        std::lock_guard<std::mutex> held(pendingTemporariesLock());
        dropPendingTemporary(&temporary);
        if (isFileAt(file, temporary.path)) removeFile(temporary.path);
    }
    closeFile(file);
    kind = KIND_NONE;
}

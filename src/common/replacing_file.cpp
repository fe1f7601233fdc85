#include "common/replacing_file.h"

#include <cstdio>
#include <cstring>

#include "common/path_name.h"

namespace {

// Temporary names are "~tv" and a number: short, so that a target path near
// the 259-byte limit still has room for its temporary beside it.
const uint32_t MAX_ATTEMPTS = 1000;

}  // namespace

ReplacingFile::ReplacingFile()
    : file{0}, open(false), failed(false), written(0), targetPath{}, temporaryPath{} {}

bool ReplacingFile::makeTemporaryPath(const char* target, uint32_t attempt) {
    size_t folder = fileNameStart(target);
    char name[16];
    int nameLength = snprintf(name, sizeof name, "~tv%u", static_cast<unsigned>(attempt));
    if (folder + static_cast<size_t>(nameLength) >= PATH_BYTES) return false;
    memcpy(temporaryPath, target, folder);
    memcpy(temporaryPath + folder, name, static_cast<size_t>(nameLength) + 1);
    return true;
}

bool ReplacingFile::begin(const char* target) {
    abandon();
    failed = false;
    if (strlen(target) >= PATH_BYTES) return false;
    strncpy(targetPath, target, PATH_BYTES);
    for (uint32_t attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        if (!makeTemporaryPath(target, attempt)) return false;
        CreateResult created = createNewFile(temporaryPath, &file);
        if (created == CREATE_DONE) {
            open = true;
            written = 0;
            return true;
        }
        if (created == CREATE_FAILED) return false;
    }
    return false;
}

bool ReplacingFile::write(const uint8_t* data, uint32_t size) {
    if (!open || failed) return false;
    if (!writeFile(file, data, size)) {
        failed = true;
        return false;
    }
    // The data starts on its way to the disk while the caller makes more.
    startWriteBack(file, written, size);
    written += size;
    return true;
}

bool ReplacingFile::flushWritten() { return open && flushFile(file); }

bool ReplacingFile::commit() {
    if (!open) return false;
    bool ok = !failed && flushFile(file);
    closeFile(file);
    open = false;
    ok = ok && replaceFile(temporaryPath, targetPath);
    if (!ok) removeFile(temporaryPath);
    return ok;
}

void ReplacingFile::abandon() {
    if (!open) return;
    closeFile(file);
    open = false;
    removeFile(temporaryPath);
}

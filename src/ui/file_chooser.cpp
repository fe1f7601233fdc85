/*
 * Fills one request record for the platform's file dialogs and turns their answer into a result
 * code. The record points into the object's own fileName, so a copy of the object would still
 * write to the first one's buffer.
 */
#include "ui/file_chooser.h"

#include <cstring>

#include "common/result_codes.h"

static_assert(FileChooser::REQUEST_BYTES <= sizeof(OPENFILENAMEA),
              "the request record holds at least the members it declares");

FileChooser::FileChooser(HWND owner, const char* filter, const char* title, DWORD flags,
                         const char* defaultExtension) {
    memset(fileName, 0, sizeof fileName);
    memset(&request, 0, sizeof request);
    request.lStructSize = REQUEST_BYTES;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.nFilterIndex = 1;
    request.lpstrFile = fileName;
    request.nMaxFile = PATH_BYTES;
    request.Flags = flags;
    request.lpstrTitle = title;
    request.lpstrDefExt = defaultExtension;
}

int FileChooser::chooseOpen() {
    if (GetOpenFileNameA(&request)) return FC_OK;
    // The dialog returns false for a dismissal too; only an extended error of 0 tells that from a
    // failure.
    return CommDlgExtendedError() == 0 ? FC_CANCELLED : FC_OPEN_FAILED;
}

int FileChooser::chooseSave(char* out) {
    if (GetSaveFileNameA(&request)) {
        // out is written only on success.
        strncpy(out, fileName, PATH_BYTES);
        return FC_OK;
    }
    return CommDlgExtendedError() != 0 ? FC_SAVE_FAILED : FC_CANCELLED;
}

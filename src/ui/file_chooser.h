// One question to the platform's open or save dialog, asked once: build the
// object for it, call chooseOpen or chooseSave, delete it.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "common/path_bytes.h"

class FileChooser {
public:
    // The record's size without the three members that later platform
    // versions appended, so that every version takes it.
    enum { REQUEST_BYTES = 76 };

    // filter, title and defaultExtension (may be null) are not copied; they
    // must outlive the question.
    FileChooser(HWND owner, const char* filter, const char* title, DWORD flags,
                const char* defaultExtension);

    // FC_OK with the path in fileName; FC_CANCELLED when the user dismissed
    // the dialog; FC_OPEN_FAILED when the dialog failed.
    int chooseOpen();
    // FC_OK with the path copied into out (PATH_BYTES bytes, zero-padded);
    // FC_CANCELLED; FC_SAVE_FAILED when the dialog failed.
    int chooseSave(char* out);

    char fileName[PATH_BYTES];  // receives the chosen path
    OPENFILENAMEA request;
};

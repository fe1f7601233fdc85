// The Windows half of ErrorReporter: the message box.
#include "common/error_reporter.h"

#include <windows.h>

void ErrorReporter::report(HWND owner, int code) const {
    char text[MESSAGE_BYTES] = {};
    messageFor(code, text);
    MessageBoxA(owner, text, "Error", MB_ICONERROR);
}

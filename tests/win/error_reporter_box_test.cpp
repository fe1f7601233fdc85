// The reporter's real message box, read back and dismissed from a thread
// timer, which keeps firing inside MessageBoxA's modal loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/error_reporter.h"
#include "common/result_codes.h"

namespace {

struct SeenBox {
    std::string caption;
    std::string text;
    HICON icon;
};

SeenBox seen;

BOOL CALLBACK findBox(HWND window, LPARAM found) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The box's icon is a static control of style SS_ICON.
BOOL CALLBACK findIcon(HWND child, LPARAM) {
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answerBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    KillTimer(nullptr, timer);
    char buffer[512] = {};
    GetWindowTextA(box, buffer, sizeof buffer);
    seen.caption = buffer;
    GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
    seen.text = buffer;
    EnumChildWindows(box, findIcon, 0);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

SeenBox showAndRead(int code) {
    seen = SeenBox{};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerBox);
    errorReporter.report(nullptr, code);
    KillTimer(nullptr, timer);
    return seen;
}

std::string messageOf(int code) {
    char text[ErrorReporter::MESSAGE_BYTES] = {};
    errorReporter.messageFor(code, text);
    return text;
}

}  // namespace

TEST(ErrorReporterBox, ShowsTheTableMessageUnderTheCaptionError) {
    for (int code : {RC_NO_IMAGE, 4242, IMG_FILE_ERROR}) {
        SeenBox box = showAndRead(code);
        EXPECT_EQ(box.caption, "Error") << code;
        EXPECT_EQ(box.text, messageOf(code)) << code;
        EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_ERROR)) << code;
    }
}

// The reporter's real message box, read back and dismissed from a thread
// timer, which keeps firing inside MessageBoxA's modal loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/error_reporter.h"
#include "common/result_codes.h"
#include "win/win_text.h"

namespace {

struct SeenBox {
    std::string caption;
    std::string text;
    HICON icon;
};

// Global because findIcon and the timer callback hand their results back through it. They all run
// on the test's thread, inside the box's message loop, so no lock is needed.
SeenBox seen;

BOOL CALLBACK findBox(HWND window, LPARAM found) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    // #32770 is the window class of system dialogs, message boxes included. A box that is not
    // visible yet is passed over.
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
    // The box is not up yet: the timer keeps running and the next tick looks again.
    if (!box) return;
    KillTimer(nullptr, timer);
    char buffer[512] = {};
    GetWindowTextA(box, buffer, sizeof buffer);
    seen.caption = buffer;
    // 0xFFFF is the control id of a message box's text.
    GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
    seen.text = buffer;
    EnumChildWindows(box, findIcon, 0);
    // Posted, so that this callback returns before the box closes.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

SeenBox showAndRead(int code) {
    seen = SeenBox{};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerBox);
    errorReporter.report(nullptr, code);
    // Stops the timer if no tick ever found a box; otherwise answerBox has already killed it.
    KillTimer(nullptr, timer);
    return seen;
}

struct BoxCase {
    int code;
    const char* text;  // UTF-8; the box shows it in code page 932
};

const BoxCase BOX_CASES[] = {
    {RC_NO_IMAGE, u8"画像が読み込まれていません"},
    {FC_SAVE_FAILED, u8"ﾌｧｲﾙﾊﾟｽの取得に失敗しました"},
    {4242, u8"原因不明のｴﾗｰです"},
    {IMG_FILE_ERROR, u8"原因不明のｴﾗｰです"},
};

}  // namespace

TEST(ErrorReporterBox, ShowsTheTableMessageUnderTheCaptionError) {
    for (const BoxCase& c : BOX_CASES) {
        SeenBox box = showAndRead(c.code);
        EXPECT_EQ(box.caption, "Error") << c.code;
        EXPECT_EQ(box.text, cp932(c.text)) << c.code;
        // LoadIconA returns the same shared handle for a system icon each time, so comparing
        // handles is enough.
        EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_ERROR)) << c.code;
    }
}

// tonvale.exe itself, started as a user starts it: its main dialog appears
// at the top-left corner of the screen, and Exit ends the program with 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource.h"
#include "win/win_text.h"

namespace {

// The program lives beside the test programs.
std::string programPath() {
    // The zero fill keeps self a terminated string if GetModuleFileNameA fails.
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    // The cut keeps the last backslash: C:\t\a.exe gives C:\t\tonvale.exe. Without a backslash,
    // npos + 1 wraps to 0 and the bare name is left.
    return path.substr(0, path.find_last_of('\\') + 1) + "tonvale.exe";
}

// Travels through the LPARAM of EnumWindows: processId goes in, found comes back and stays null
// when no window matches.
struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findMainDialog(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // #32770 is the class Windows gives its dialogs; visibility and the IDC_BROWSE control narrow
    // the match to the main dialog once it is on screen.
    if (owner == search->processId && IsWindowVisible(window) && className(window) == "#32770" &&
        GetDlgItem(window, IDC_BROWSE)) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

// Waits for the program's main dialog; null after timeoutMs.
HWND waitForMainDialog(DWORD processId, HANDLE process, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (GetTickCount() - start < timeoutMs) {
        WindowSearch search = {processId, nullptr};
        EnumWindows(findMainDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // The wait is also the 50 ms pause between two searches.
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return nullptr;  // ended early
    }
    return nullptr;
}

}  // namespace

TEST(ProgramStart, ShowsTheMainDialogAtTheTopLeftAndExitsWithZero) {
    std::string commandLine = "\"" + programPath() + "\" ignored arguments";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << programPath();

    HWND dialog = waitForMainDialog(process.dwProcessId, process.hProcess, 30000);
    // EXPECT, not ASSERT: a missing dialog must not skip the wait, the termination and the closing
    // of the handles below.
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
        EXPECT_EQ(windowText(dialog), "Tonvale  Ver 1.01");
        RECT rect = {};
        GetWindowRect(dialog, &rect);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(itemText(dialog, IDC_HUE_VALUE), "0");
        // Posted, not sent, so that the test does not block inside the other process while it
        // shuts down.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED), 0);
    }
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    EXPECT_TRUE(ended);
    // Starts at 1 so that a failed query cannot pass for a clean exit.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

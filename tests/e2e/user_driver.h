// The hands and eyes of a user of the real tonvale.exe, from a separate
// process: it starts the program, finds its windows by class and caption,
// presses buttons and keys as the user's actions do, answers the open and
// save dialogs by typing a path and pressing OK, and reads what the screen
// shows (captions, rectangles, label texts, message boxes, the preview's
// pixels taken from the screen).
//
// Nothing here reaches into the program: every look goes through the window
// manager or the screen, every action is a message that a user's click or
// key produces.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "win/win_text.h"  // windowText, itemText, className: they work across processes

// The folder that holds this test program, tonvale.exe and tonvale-cli.exe,
// with a trailing backslash.
std::string programFolder();
// True under Wine, whose resource counters differ (see processResources).
bool underWine();

// Waits until condition() holds or timeoutMs passes; returns its last value.
template <typename Condition>
bool waitUntil(Condition condition, DWORD timeoutMs = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMs) return condition();
        Sleep(10);
    }
}

// The running program, started with CreateProcess, as a user starts it.
class RunningProgram {
public:
    // Starts exe (tonvale.exe beside this program unless given) and waits
    // for its main dialog. started() tells whether it appeared.
    explicit RunningProgram(const std::string& exe = "");
    // Ends the program if a test left it running (and says so).
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return dialog != nullptr; }
    // Waits for the process to end; false if it is still running after
    // timeoutMs.
    bool waitForExit(DWORD timeoutMs = 15000);
    DWORD exitCode() const;
    // Best effort to let the program catch up: its input-idle point, a sent
    // message taken, then a pause for the paints that follow. A sent
    // message overtakes posted ones, so this cannot prove that a posted
    // click or key was handled: where an action has a visible effect the
    // tests wait for the effect instead; settle serves before a look for
    // something that must not happen.
    void settle(DWORD pauseMs = 50) const;

    // The program's visible top-level windows of a class and, if given, a
    // caption.
    std::vector<HWND> windows(const std::string& windowClass, const char* caption = nullptr) const;
    // The program's top-level windows of any class, visible or not, other
    // than the input-method windows that the system gives every thread.
    std::vector<HWND> allWindows() const;
    // Waits for one window of class and caption; null after timeoutMs.
    HWND waitForWindow(const std::string& windowClass, const char* caption,
                       DWORD timeoutMs = 10000) const;
    // The preview: the program's visible dialog whose caption starts with
    // "Tonvale - Preview"; null when none.
    HWND preview() const;
    // The window with the keyboard focus in the program's thread.
    HWND focus() const;

    // Posts the key's press and release to the focused control, as the
    // keyboard does; the program's dialog manager handles it (Tab, Enter,
    // Escape, arrows).
    void pressKey(UINT virtualKey) const;
    // Presses Tab until the control id has the focus, waiting after each
    // press until the focus has moved (a posted key is handled when the
    // program gets to it, so only what it did tells that it was handled).
    // False if the focus never gets there.
    bool tabTo(int id) const;
    // Clicks the main dialog's caption until the focus is back in the
    // dialog (after Browse the new preview is the active window). The
    // dialog manager gives the focus back to the control that had it. A
    // click can lose the race with an activation still on its way from the
    // display server, and then the user clicks again: so does this, up to
    // five times.
    bool activateDialog() const;

    HANDLE process = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
    HWND dialog = nullptr;  // the main dialog
};

RECT windowRect(HWND window);
// Class, caption and visibility of each window, for failure messages.
std::string describe(const std::vector<HWND>& windows);

// Clicks a button: BM_CLICK, posted, so that a modal box it opens does not
// hold this process. The button takes the focus, as under the mouse.
void click(HWND button);
void click(HWND dialog, int id);
// Clicks with the mouse at a point of the screen (SendInput).
void mouseClick(int x, int y);
// The screen point of a window's close box (the caption's last button), and
// of the middle of its caption bar (a click there activates the window).
POINT closeBoxPoint(HWND window);
POINT captionPoint(HWND window);

// A message box or file dialog the program showed: a visible #32770 window
// with controls, other than the main dialog.
struct SeenBox {
    HWND window = nullptr;
    std::string caption;
    std::string text;  // a message box's text (control 0xFFFF)
};
// Waits for a new box of the program (any box not in except).
SeenBox waitForBox(const RunningProgram& program, DWORD timeoutMs = 10000,
                   const std::vector<HWND>& except = {});
// Types path into a file dialog's name box and presses its OK button.
void answerFileDialog(HWND box, const std::string& path);
// The file dialog's name box (Explorer-style dialog).
constexpr int FILE_NAME_BOX = 0x47C;

// Pixels of a window's client area as the screen shows them, in the layout
// of a 24-bit bottom-up BMP (rows padded to 4 bytes), so that they compare
// directly with a file's pixel data.
Bytes screenPixels(HWND window, int width, int height);
// The whole screen (or a part of it) as a 24-bit BMP file.
Bytes screenBmp(const RECT& area);

// The pixel data of a BMP file (from bfOffBits to the end) and its size.
struct BmpPixels {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    Bytes pixels;
};
BmpPixels bmpPixels(const Bytes& file);

// GDI objects, USER objects and private bytes of a process: on Windows
// GetGuiResources and PrivateUsage. Under Wine, whose GetGuiResources is a
// stub returning 0 and whose PrivateUsage is 0, the GDI objects are counted
// in the process's GDI handle table, the USER objects are its windows, and
// the private bytes are its anonymous memory (PagefileUsage).
struct ProcessResources {
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
    size_t privateBytes = 0;
    const char* measuredBy = "";
};
ProcessResources processResources(HANDLE process);

// Runs a program (tonvale-cli.exe) with arguments; its exit code, or -1.
int runProgram(const std::string& exe, const std::string& arguments, DWORD timeoutMs = 60000);

/*
 * Runs a GUI program as a separate process, drives it through window messages and simulated mouse
 * input, and reads back its windows, its screen pixels and its resource counts. The constructor of
 * RunningProgram starts the process and finds the main dialog; the later calls rely on the
 * process, thread and window handles it stores. Window lookups enumerate the desktop's top-level
 * windows afresh and filter them by process id, so results are snapshots that can go stale.
 * Because posted input is handled later, callers pair an action with waitUntil on its visible
 * effect. The measuring functions take a process handle and pick their source by whether Wine is
 * the host.
 */
#include "e2e/user_driver.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "resource.h"

std::string programFolder() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    // Keeps the backslash: "C:\t\a.exe" has its last one at index 4, so the first 5 characters,
    // "C:\t\", are returned. With no backslash, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('\\') + 1);
}

bool underWine() {
    // ntdll.dll is loaded in every Windows process, so its handle needs no LoadLibrary; Wine's
    // copy exports this extra function.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

RECT windowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// ---------------------------------------------------------------------------
// The program

namespace {

// Carries the filter in and the matches out through the one LPARAM that EnumWindows hands to its
// callback.
struct WindowSearch {
    DWORD processId;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && (!search->visibleOnly || IsWindowVisible(window)))
        search->found.push_back(window);
    // FALSE would end the enumeration at this window, so TRUE is returned for rejected windows as
    // well.
    return TRUE;
}

std::vector<HWND> topLevelWindows(DWORD processId, bool visibleOnly) {
    WindowSearch search = {processId, visibleOnly, {}};
    // EnumWindows calls back before it returns, so a pointer to the local search is valid
    // throughout.
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool startsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal rather than throwing, since position 0 is
    // valid even in an empty string.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& exe) {
    const std::string path = exe.empty() ? programFolder() + "tonvale.exe" : exe;
    // The quotes keep a path with spaces together, because CreateProcess gets no separate
    // application name and parses it from this line.
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        fprintf(stderr, "cannot start %s (error %lu)\n", path.c_str(), GetLastError());
        // process and dialog stay null here, so started() is false and the destructor has nothing
        // to end or close.
        return;
    }
    // Only the thread's id is needed later, by focus(); the open handle would serve nothing.
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    threadId = info.dwThreadId;
    // The main dialog: the program's dialog with the Browse button.
    waitUntil(
        [&] {
            for (HWND window : windows("#32770"))
                if (GetDlgItem(window, IDC_BROWSE)) dialog = window;
            // Also stops when the process has ended, so that a program failing at startup does not
            // cost the full 30 seconds. dialog then stays null.
            return dialog != nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        30000);
    if (dialog) settle();
}

RunningProgram::~RunningProgram() {
    if (!process) return;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        fprintf(stderr, "the test left tonvale.exe running: ended\n");
        TerminateProcess(process, 99);
        // TerminateProcess only starts the ending, so this waits, for 10 seconds at most, before
        // the handle is closed.
        WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
}

bool RunningProgram::waitForExit(DWORD timeoutMs) {
    return WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

DWORD RunningProgram::exitCode() const {
    // While the process runs the result is STILL_ACTIVE (259), so the value means an exit code
    // only after waitForExit has returned true.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

void RunningProgram::settle(DWORD pauseMs) const {
    WaitForInputIdle(process, 5000);
    // A sent message is handled only when the thread takes its messages
    // again, that is after the command that runs now.
    DWORD_PTR ignored = 0;
    // The timeout keeps a hung program from blocking the test for good; its result is ignored
    // because settling is only a best effort.
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    Sleep(pauseMs);
}

std::vector<HWND> RunningProgram::windows(const std::string& windowClass, const char* caption) const {
    std::vector<HWND> found;
    for (HWND window : topLevelWindows(processId, true)) {
        if (className(window) != windowClass) continue;
        // A null caption accepts any window of the class, while an empty string accepts only
        // windows without a caption. The match is exact, which is why preview() does its own
        // prefix test.
        if (caption && windowText(window) != caption) continue;
        found.push_back(window);
    }
    return found;
}

std::vector<HWND> RunningProgram::allWindows() const {
    std::vector<HWND> found;
    for (HWND window : topLevelWindows(processId, false))
        if (className(window) != "IME") found.push_back(window);
    return found;
}

std::string describe(const std::vector<HWND>& windows) {
    std::string out;
    for (HWND window : windows)
        out += "[" + className(window) + " \"" + windowText(window) + "\"" +
               (IsWindowVisible(window) ? " visible" : " hidden") + "] ";
    return out;
}

HWND RunningProgram::waitForWindow(const std::string& windowClass, const char* caption,
                                   DWORD timeoutMs) const {
    HWND found = nullptr;
    waitUntil(
        [&] {
            std::vector<HWND> matching = windows(windowClass, caption);
            found = matching.empty() ? nullptr : matching.front();
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

HWND RunningProgram::preview() const {
    for (HWND window : windows("#32770"))
        if (startsWith(windowText(window), "Tonvale - Preview")) return window;
    return nullptr;
}

HWND RunningProgram::focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // GetFocus would report only the calling thread's focus; this call asks about the program's
    // thread. Null also comes back when no window there has the focus.
    if (!GetGUIThreadInfo(threadId, &info)) return nullptr;
    return info.hwndFocus;
}

void RunningProgram::pressKey(UINT virtualKey) const {
    // Read once, so that press and release go to the same window even if the press moves the
    // focus, as Tab does. Some window must have the focus: a null target would put the messages in
    // this thread's own queue.
    HWND target = focus();
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, 0)) << 16;
    PostMessageA(target, WM_KEYDOWN, virtualKey, scan | 1);
    // The low word is the repeat count 1, bits 16 to 23 hold the scan code, and bits 30 and 31
    // mark a key that was down and is now released. For Tab, scan code 0x0F, the press carries
    // 0x000F0001 and the release 0xC00F0001.
    PostMessageA(target, WM_KEYUP, virtualKey, scan | 1 | (1u << 30) | (1u << 31));
}

bool RunningProgram::tabTo(int id) const {
    for (int i = 0; i < 40; ++i) {
        HWND before = focus();
        // Checked before pressing, so a control that already has the focus gets no Tab. IsChild
        // rules out a control with the same id in another window.
        if (GetDlgCtrlID(before) == id && IsChild(dialog, before)) return true;
        pressKey(VK_TAB);
        waitUntil([&] { return focus() != before; }, 5000);
    }
    return false;
}

bool RunningProgram::activateDialog() const {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Computed again for each attempt, in case the dialog has moved.
        const POINT point = captionPoint(dialog);
        mouseClick(point.x, point.y);
        if (waitUntil([&] { return IsChild(dialog, focus()); }, 2000)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Hands

void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void click(HWND dialog, int id) { click(GetDlgItem(dialog, id)); }

void mouseClick(int x, int y) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    // Absolute mouse input spans the primary screen as 0 to 65535 whatever its resolution; adding
    // half the width rounds to nearest. On a screen 1920 wide, x = 960 gives 62915520 / 1920 =
    // 32768. Coordinates must stay below 32768 for the product to fit an int.
    inputs[0].mi.dx = (x * 65536 + width / 2) / width;
    inputs[0].mi.dy = (y * 65536 + height / 2) / height;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The move goes first and gets 30 ms to take effect, because the press and release carry no
    // position and land wherever the pointer is.
    SendInput(1, &inputs[0], sizeof(INPUT));
    Sleep(30);
    SendInput(2, &inputs[1], sizeof(INPUT));
}

POINT captionPoint(HWND window) {
    const RECT rect = windowRect(window);
    const int frame = GetSystemMetrics(SM_CYFIXEDFRAME);
    return POINT{(rect.left + rect.right) / 2, rect.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2};
}

POINT closeBoxPoint(HWND window) {
    const RECT rect = windowRect(window);
    const int frame = GetSystemMetrics(SM_CYFIXEDFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int button = GetSystemMetrics(SM_CXSIZE);
    // rect.right lies one past the last pixel, hence the extra 1. With right 500, frame 3 and
    // button width 18, x is 500 - 3 - 9 - 1 = 487, inside the last button.
    return POINT{rect.right - frame - button / 2 - 1, rect.top + frame + caption / 2};
}

namespace {

bool contains(const std::vector<HWND>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

SeenBox waitForBox(const RunningProgram& program, DWORD timeoutMs, const std::vector<HWND>& except) {
    SeenBox box;
    waitUntil(
        [&] {
            for (HWND window : program.windows("#32770")) {
                if (window == program.dialog || contains(except, window)) continue;
                // A dialog is disabled while a modal box of its own is open, so skipping disabled
                // windows finds the box on top, the one that can be answered.
                if (!GetWindow(window, GW_CHILD) || !IsWindowEnabled(window)) continue;  // the preview has no controls
                box.window = window;
                return true;
            }
            return false;
        },
        timeoutMs);
    // After a timeout window is null and both strings stay empty, so callers test window first.
    if (box.window) {
        box.caption = windowText(box.window);
        box.text = windowText(GetDlgItem(box.window, 0xFFFF));
    }
    return box;
}

void answerFileDialog(HWND box, const std::string& path) {
    // Sent, not posted: the call returns once the text is set, so the OK click posted next finds
    // the whole path. The system copies the string across processes for WM_SETTEXT.
    SendMessageA(GetDlgItem(box, FILE_NAME_BOX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    click(GetDlgItem(box, IDOK));
}

// ---------------------------------------------------------------------------
// Eyes

namespace {

// The screen rectangle's pixels, 24 bits bottom-up, rows padded to 4 bytes.
Bytes grab(int left, int top, int width, int height) {
    // Rounds the row up to whole 32-bit units: width 3 needs 72 bits, (72 + 31) / 32 = 3 units, so
    // 12 bytes, of which 3 are padding.
    const uint32_t stride = static_cast<uint32_t>((width * 24 + 31) / 32 * 4);
    Bytes out(static_cast<size_t>(stride) * height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as in a BMP file
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
    // GDI may batch drawing calls, so the copy must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    memcpy(out.data(), bits, out.size());
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

}  // namespace

Bytes screenPixels(HWND window, int width, int height) {
    POINT origin = {0, 0};
    // The pixels come from the screen at this point, so another window lying over the area would
    // be captured instead.
    ClientToScreen(window, &origin);
    return grab(origin.x, origin.y, width, height);
}

Bytes screenBmp(const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    return bmpFile(width, height, 24, {}, grab(area.left, area.top, width, height));
}

namespace {

uint32_t le32(const Bytes& bytes, size_t offset) {
    // Lowest byte first: 36 00 00 00 in hex gives 54. The top byte is widened to unsigned because
    // shifting 0x80 or more by 24 would overflow an int. The caller must ensure that offset + 3 is
    // inside the data.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

BmpPixels bmpPixels(const Bytes& file) {
    BmpPixels out;
    // 54 bytes are the 14-byte file header and the 40-byte info header, which covers every fixed
    // offset read below. Anything else returns zero sizes and no pixels.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return out;
    out.width = static_cast<int32_t>(le32(file, 18));
    out.height = static_cast<int32_t>(le32(file, 22));
    out.bits = static_cast<uint16_t>(file[28] | file[29] << 8);
    // The rows only: a file may hold more bytes behind them (Tonvale's
    // writer puts a 4-byte trailer there).
    const uint32_t offset = le32(file, 10);
    const uint64_t stride = (static_cast<uint64_t>(out.width) * out.bits + 31) / 32 * 4;
    // A negative height marks a top-down picture, so its magnitude counts the rows. For 64 x 16 at
    // 24 bits with data at offset 54, the stride is 192 and the end is 54 + 3072 = 3126. If that
    // passes the file's size, pixels stays empty while the dimensions remain set.
    const uint64_t end = offset + stride * static_cast<uint64_t>(out.height < 0 ? -out.height : out.height);
    if (end <= file.size()) out.pixels.assign(file.begin() + offset, file.begin() + static_cast<size_t>(end));
    return out;
}

namespace {

// Wine's GetGuiResources is a stub that returns 0. Its GDI keeps the
// process's handle table where Windows keeps it, at the PEB's
// GdiSharedHandleTable, in Wine's layout (include/ntgdi.h): 65536 entries
// of 24 bytes, the object type at byte 14 (0 for a free entry), bit 7 of
// byte 12 set for the stock objects. This counts the process's own objects.
DWORD gdiObjectsFromHandleTable(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG length = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0)
        return 0;
    const size_t GDI_SHARED_HANDLE_TABLE = 0x94;  // offset in the 32-bit PEB
    // The pointer is read as 4 bytes, so this layout fits a 32-bit target process only. A failed
    // read or a null table gives a count of 0.
    uint32_t table = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const char*>(basic.PebBaseAddress) + GDI_SHARED_HANDLE_TABLE,
                           &table, sizeof table, &read) || table == 0)
        return 0;
    const size_t ENTRIES = 0x10000, ENTRY_BYTES = 24;
    // The 1.5 MiB buffer is allocated once and reused by later calls, so two threads must not run
    // this at the same time.
    static Bytes entries(ENTRIES * ENTRY_BYTES);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<uintptr_t>(table)), entries.data(),
                           entries.size(), &read))
        return 0;
    DWORD count = 0;
    for (size_t i = 0; i < read / ENTRY_BYTES; ++i) {
        const uint8_t* entry = &entries[i * ENTRY_BYTES];
        if (entry[14] != 0 && !(entry[12] & 0x80)) ++count;
    }
    return count;
}

BOOL CALLBACK countChild(HWND, LPARAM count) {
    // The count arrives as a pointer, so one total runs on across the separate enumerations in
    // windowsOfProcess.
    ++*reinterpret_cast<DWORD*>(count);
    return TRUE;
}

// Under Wine, for want of GetGuiResources: the process's windows, top-level
// (visible or not) and every child of them. Menus, icons and cursors, which
// Windows counts too, have no enumeration.
DWORD windowsOfProcess(DWORD processId) {
    DWORD count = 0;
    for (HWND window : topLevelWindows(processId, false)) {
        ++count;
        EnumChildWindows(window, countChild, reinterpret_cast<LPARAM>(&count));  // all descendants
    }
    return count;
}

}  // namespace

ProcessResources processResources(HANDLE process) {
    ProcessResources out;
    out.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    out.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    if (underWine()) {
        out.gdiObjects = gdiObjectsFromHandleTable(process);
        // Windows are matched by process id, so the id is derived from the handle, which needs
        // query access.
        out.userObjects = windowsOfProcess(GetProcessId(process));
        out.measuredBy = "Wine: GDI handle table, windows of the process, PagefileUsage";
    } else {
        out.measuredBy = "GetGuiResources, PrivateUsage";
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    // cb tells the call that the longer EX structure is passed, despite the cast to the shorter
    // type. If the call fails, privateBytes keeps its initial 0.
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        // Wine leaves PrivateUsage 0 and reports the process's anonymous
        // memory (resident and swapped) as PagefileUsage, which on Windows
        // is the same figure as PrivateUsage (the commit charge).
        out.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    return out;
}

int runProgram(const std::string& exe, const std::string& arguments, DWORD timeoutMs) {
    // Only exe is quoted here; arguments goes in as given, so the caller quotes any argument that
    // holds spaces.
    std::string commandLine = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    CloseHandle(info.hThread);
    // Stays -1 if the program outlives the timeout: the 1 given to TerminateProcess is not read
    // back. A program that itself exits with 0xFFFFFFFF yields the same -1.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    else
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

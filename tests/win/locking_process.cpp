/*
 * Runs a second copy of the test program that holds a file open without sharing for as long as the
 * object lives. The constructor passes it the path and the name of an event; in the copy,
 * holdOpenIfAsked opens the file, sets the event and sleeps until the destructor ends it.
 */
#include "win/locking_process.h"

LockingProcess::LockingProcess(const std::string& path) : info{}, ready(nullptr), held(false) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // An event of this process's own, so that helpers of tests running side
    // by side do not answer each other.
    static unsigned helpers = 0;
    const std::string event = "TonvaleTestHoldOpen-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(++helpers);
    // Has to exist before the helper starts, since the helper only opens it by name.
    ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    std::string commandLine = std::string("\"") + self + "\" --hold-open \"" + path + "\" " + event;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!ready || !CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info))
        return;
    HANDLE waits[] = {ready, info.hProcess};
    // The process is waited for too, so a helper that fails and exits ends the wait at once, with
    // held false.
    held = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

LockingProcess::~LockingProcess() {
    if (info.hProcess) {
        TerminateProcess(info.hProcess, 0);
        // TerminateProcess does not wait for the end; the file is free only once the process has
        // gone.
        WaitForSingleObject(info.hProcess, 30000);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    if (ready) CloseHandle(ready);
}

int holdOpenIfAsked(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--hold-open") return -1;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (file == INVALID_HANDLE_VALUE || !ready) return 1;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}

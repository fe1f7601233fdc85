/*
 * Sends Ctrl+C through a second copy of this program, which sendCtrlC starts and waits for, and in
 * which sendCtrlCIfAsked changes consoles, raises the event and reports a CtrlCSent as the exit
 * code.
 */
#include "win/ctrl_c_sender.h"

#include <cstdlib>
#include <string>

CtrlCSent sendCtrlC(DWORD processId) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = std::string("\"") + self + "\" --send-ctrl-c " + std::to_string(processId);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION helper = {};
    // Without a console of its own and without the test's handles.
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &helper))
        return CTRL_C_NO_HELPER;
    DWORD result = CTRL_C_NO_HELPER;
    if (WaitForSingleObject(helper.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(helper.hProcess, result);
    GetExitCodeProcess(helper.hProcess, &result);
    CloseHandle(helper.hThread);
    CloseHandle(helper.hProcess);
    // An exit code above CTRL_C_NO_HELPER, such as a crash's, is no CtrlCSent and counts as no
    // helper.
    return result <= CTRL_C_NO_HELPER ? static_cast<CtrlCSent>(result) : CTRL_C_NO_HELPER;
}

int sendCtrlCIfAsked(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--send-ctrl-c") return -1;
    const DWORD target = strtoul(argv[2], nullptr, 10);
    // The event goes to every process on the console, this one too.
    SetConsoleCtrlHandler(nullptr, TRUE);
    // A process has one console at a time, so AttachConsole would fail before the old one is left.
    FreeConsole();
    if (!AttachConsole(target)) return CTRL_C_NO_CONSOLE;
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? CTRL_C_SENT : CTRL_C_REFUSED;
}

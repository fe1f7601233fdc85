/*
 * Runs the tool with its output and errors in one pipe and collects what it wrote together with
 * its exit code. start quotes its arguments and passes them to startTyped, which makes the pipe
 * and the process; finish then empties the pipe, waits for the exit and closes the handles. A null
 * info.hProcess or readEnd means there is nothing to close, so the destructor cleans up after a
 * start without finish, and a finish without a running tool returns the failure result.
 */
#include "win/cli_process.h"

namespace {

std::string cliPath() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.find_last_of('\\') + 1) + "tonvale-cli.exe";
}

// The difference wraps with the tick count and its sign tells the side: with deadline 5 and a
// count of 0xFFFFFFFE it is -7, so not yet past.
bool pastDeadline(DWORD deadline) { return static_cast<LONG>(GetTickCount() - deadline) > 0; }

}  // namespace

CliProcess::CliProcess() : info{}, readEnd(nullptr) {}

CliProcess::~CliProcess() {
    if (info.hProcess) {
        TerminateProcess(info.hProcess, 255);
        WaitForSingleObject(info.hProcess, 10000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    if (readEnd) CloseHandle(readEnd);
}

bool CliProcess::start(const std::vector<std::string>& args, const std::string& folder) {
    std::string arguments;
    for (const std::string& arg : args) arguments += (arguments.empty() ? "\"" : " \"") + arg + "\"";
    return startTyped(arguments, folder);
}

bool CliProcess::startTyped(const std::string& arguments, const std::string& folder) {
    std::string commandLine = "\"" + cliPath() + "\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    // CreatePipe made both ends inheritable; the tool gets the write end only.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // Not CREATE_NEW_PROCESS_GROUP: that would start the tool ignoring Ctrl+C.
    const bool started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    // A write end kept open here would hold the pipe open after the tool exits, and finish would
    // wait until its deadline.
    CloseHandle(writeEnd);
    if (!started) info = PROCESS_INFORMATION{};
    return started;
}

CliRun CliProcess::finish() {
    CliRun run = {~0u, "", false};
    if (!info.hProcess) return run;
    // The pipe ends when the tool exits; a stuck tool is ended after 60 s.
    const DWORD deadline = GetTickCount() + 60000;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // Peeking fails once the write ends are closed and the pipe is drained, which ends the
        // loop. A plain ReadFile would block on a silent tool and keep the deadline from being
        // checked.
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
        DWORD got = 0;
        if (available > 0 && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) {
            run.err.append(buffer, got);
            continue;
        }
        if (pastDeadline(deadline)) {
            TerminateProcess(info.hProcess, 255);
            break;
        }
        Sleep(10);
    }
    // A terminated tool signals its handle too, so the deadline is tested again to keep ended
    // false for it.
    run.ended = WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0 && !pastDeadline(deadline);
    GetExitCodeProcess(info.hProcess, &run.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(readEnd);
    info = PROCESS_INFORMATION{};
    readEnd = nullptr;
    return run;
}

CliRun runCli(const std::vector<std::string>& args, const std::string& folder) {
    CliProcess cli;
    if (!cli.start(args, folder)) return CliRun{~0u, "", false};
    return cli.finish();
}

CliRun runCliTyped(const std::string& arguments, const std::string& folder) {
    CliProcess cli;
    if (!cli.startTyped(arguments, folder)) return CliRun{~0u, "", false};
    return cli.finish();
}

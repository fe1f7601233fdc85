// tonvale-cli.exe, from the test program's own folder, as a child process
// whose standard output and error go into one pipe: started, acted on while
// it runs (its process id, for a console event), then waited for.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct CliRun {
    DWORD exitCode;
    std::string err;  // standard error and output, as the tool wrote them
    bool ended;       // false when it had to be stopped after 60 s
};

class CliProcess {
public:
    CliProcess();
    // Ends a tool that is still running.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Starts the tool with args (each quoted) in the current folder, or in
    // folder when it is not empty. It inherits this process's environment
    // and has a console of its own without a window. False when it could
    // not be started.
    bool start(const std::vector<std::string>& args, const std::string& folder = "");
    // The same with the arguments as one text, as a user types them in
    // the command prompt: nothing is quoted ("*.bmp" reaches the C
    // runtime's wildcard expansion as typed).
    bool startTyped(const std::string& arguments, const std::string& folder = "");
    DWORD processId() const { return info.dwProcessId; }
    // True while the tool has not exited.
    bool running() const { return info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
    // Collects what the tool writes until it exits and the pipe ends; a tool
    // still running after 60 s is ended.
    CliRun finish();

private:
    PROCESS_INFORMATION info;
    HANDLE readEnd;
};

// Starts the tool and waits for it.
CliRun runCli(const std::vector<std::string>& args, const std::string& folder = "");
CliRun runCliTyped(const std::string& arguments, const std::string& folder = "");

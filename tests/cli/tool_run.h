// tonvale-cli run as a child process, on either system: the seam through
// which one table of process tests runs natively and, with
// tonvale-cli.exe, under Wine. tool_run_posix.cpp runs the build's
// tonvale-cli (child_process.h), win/tool_run_win32.cpp the tonvale-cli.exe
// beside the test program (win/cli_process.h).
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int exitStatus;   // -1 when the tool did not exit by itself (a signal, or stopped after a time)
    std::string said; // its standard error, and its standard output behind it (on Windows one stream)
};

// Starts the tool with args and waits for its end.
ToolRun runTool(const std::vector<std::string>& args);

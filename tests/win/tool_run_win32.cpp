/*
 * Runs the tool through runCli and turns a run that did not end into exit code -1.
 */
#include "cli/tool_run.h"

#include "win/cli_process.h"

ToolRun runTool(const std::vector<std::string>& args) {
    const CliRun run = runCli(args);
    return {run.ended ? static_cast<int>(run.exitCode) : -1, run.err};
}

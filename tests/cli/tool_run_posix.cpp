#include "cli/tool_run.h"

#include "cli/child_process.h"

ToolRun runTool(const std::vector<std::string>& args) {
    ChildLimits limits;
    limits.timeoutSeconds = 120;  // a stuck tool fails its test instead of holding the run
    const ChildResult r = runChild(TONVALE_CLI_PATH, args, limits);
    return {r.timedOut ? -1 : r.exitStatus, r.err + r.out};
}

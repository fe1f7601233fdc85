/*
 * Reads a path from the environment and blocks the calling thread for as long as the file it made
 * there exists.
 */
#include "cli/writer_hold.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cli/cli_platform.h"
#include "common/os_output.h"

const char* holdPathFromEnvironment() {
    const char* path = getenv(HOLD_VARIABLE);
    // An empty variable counts as unset.
    return path && path[0] ? path : nullptr;
}

void holdWhileMarked(const char* path) {
    OsFile mark;
    if (createNewFile(path, &mark) != CREATE_DONE) return;
    closeFile(mark);
    while (pathExists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

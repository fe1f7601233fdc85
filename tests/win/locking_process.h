// A second process that holds a file open without sharing, as another
// program would, for as long as the object lives. The helper is the test
// program itself, started again with --hold-open; its main calls
// holdOpenIfAsked first.
#pragma once

#include <windows.h>

#include <string>

class LockingProcess {
public:
    // Starts the helper and waits (up to 30 s) until it holds path.
    explicit LockingProcess(const std::string& path);
    // Ends the helper, which lets go of the file.
    ~LockingProcess();
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // True once the helper holds the file.
    bool holding() const { return held; }

private:
    PROCESS_INFORMATION info;
    HANDLE ready;
    bool held;
};

// In the helper (arguments --hold-open PATH EVENT): opens PATH without
// sharing, signals EVENT and waits to be ended; returns only on failure,
// with 1. Returns -1 at once when the arguments are not the helper's.
int holdOpenIfAsked(int argc, char** argv);

// tonvale_peak_memory PROGRAM [ARGUMENTS...]
// Runs the rest of its own command line, as it stands, as a child process
// (standard handles inherited), and prints when the child has ended:
//
//   exit code N
//   peak working set N bytes
//   samples N
//   at the end N bytes
//
// The peak is the largest PeakWorkingSetSize that GetProcessMemoryInfo gave
// for the child, read every few milliseconds while it runs (see POLL_MS)
// and once more when it has ended; samples counts the reads that gave a
// figure, and "at the end" is what the last read gave. Exits 0 when the
// child ran and some read gave a figure, 1 otherwise (with the cause on
// standard error), whatever the child's own exit code.
//
// Under Wine the figures are the Unix process's own: the wineserver answers
// for another process by reading /proc/<unix pid>/status of the process
// that runs the child (PeakWorkingSetSize is its VmHWM), so they count all
// that is resident in it, Wine's own libraries and mappings included. Once
// the child has ended that file no longer holds them: the read still
// succeeds but gives zeros (checked under Wine 8.0: "at the end 0 bytes"),
// and once the server has let go of the Unix process it refuses the request
// (access denied, in Wine's source). So the
// polling is what counts there: VmHWM is a high-water mark, so the polls
// miss only what the child would take after the last of them.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Every millisecond for the first FAST_POLLS reads, so that a child that
// ends within a few tens of milliseconds (a tiny picture, with the
// wineserver already running) is still read close to its end; every
// POLL_MS after that.
const DWORD POLL_MS = 20;
const unsigned FAST_POLLS = 100;

// The command line after this program's own name: a quoted first word
// ends at its closing quote, a bare one at the first space or tab.
const char* childCommandLine() {
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

struct PeakReading {
    SIZE_T peakBytes = 0;
    SIZE_T lastBytes = 0;
    unsigned samples = 0;

    // Takes the child's figure now; a failed read and a zero are no figure.
    void read(HANDLE process) {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        lastBytes = 0;
        if (!GetProcessMemoryInfo(process, &counters, sizeof counters) || counters.PeakWorkingSetSize == 0)
            return;
        ++samples;
        lastBytes = counters.PeakWorkingSetSize;
        if (lastBytes > peakBytes) peakBytes = lastBytes;
    }
};

}  // namespace

int main() {
    const char* command = childCommandLine();
    if (!*command) {
        fprintf(stderr, "usage: tonvale_peak_memory PROGRAM [ARGUMENTS...]\n");
        return 1;
    }
    // CreateProcessA may write into the command line it is given.
    std::vector<char> writable(command, command + strlen(command) + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &child);
    if (!started) {
        fprintf(stderr, "tonvale_peak_memory: cannot start %s (error %lu)\n", command, GetLastError());
        return 1;
    }
    PeakReading reading;
    for (unsigned polls = 0;; ++polls) {
        if (WaitForSingleObject(child.hProcess, polls < FAST_POLLS ? 1 : POLL_MS) != WAIT_TIMEOUT) break;
        reading.read(child.hProcess);
    }
    reading.read(child.hProcess);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    printf("exit code %lu\npeak working set %llu bytes\nsamples %u\nat the end %llu bytes\n", exitCode,
           static_cast<unsigned long long>(reading.peakBytes), reading.samples,
           static_cast<unsigned long long>(reading.lastBytes));
    if (reading.samples == 0) {
        fprintf(stderr, "tonvale_peak_memory: no memory figure could be read for the child\n");
        return 1;
    }
    return 0;
}

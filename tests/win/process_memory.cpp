#include "win/process_memory.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace {

PROCESS_MEMORY_COUNTERS counters() {
    PROCESS_MEMORY_COUNTERS now = {};
    now.cb = sizeof now;
    GetProcessMemoryInfo(GetCurrentProcess(), &now, sizeof now);
    return now;
}

}  // namespace

uint64_t committedBytes() { return counters().PagefileUsage; }

Reservable reservableAddressSpace() {
    const uint32_t smallest = 64 * 1024;
    Reservable found = {0, 0};
    std::vector<void*> blocks;
    blocks.reserve(70000);
    // Sizes shrink by a sixteenth at a time, so that the first block found
    // is within 7 % of the largest there is.
    for (uint32_t size = 0xFFFF0000u; size >= smallest;) {
        void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!block) {
            size = (size - size / 16) & ~(smallest - 1);
            continue;
        }
        if (found.totalBytes == 0) found.largestBytes = size;
        found.totalBytes += size;
        blocks.push_back(block);
    }
    for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
    return found;
}

// What this process holds of memory and of its address space, for tests
// that show a failed load gives everything back.
#pragma once

#include <cstdint>

// The process's commit charge. Windows reports it as both PrivateUsage and
// PagefileUsage; Wine keeps PrivateUsage at 0 and counts the pages in use
// in PagefileUsage, so that is the figure read.
uint64_t committedBytes();

// How much of the address space can still be reserved, and the largest
// single block of it. Found by reserving blocks, largest first, until none
// is left, and releasing them again: under Wine much of the free address
// space is held back as "reserved" by Wine itself yet given out on request,
// so VirtualQuery's free regions undercount it.
struct Reservable {
    uint64_t totalBytes;
    uint64_t largestBytes;
};
Reservable reservableAddressSpace();

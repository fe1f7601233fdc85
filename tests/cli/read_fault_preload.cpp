// A library that tonvale-cli, run as a process by a test, is started with
// (LD_PRELOAD): its read and pread come before the C library's and put the
// read fault of support/read_fault.h under them, armed from the
// environment as READ_FAULT=KIND:AT:PATH, KIND being error or cut.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/read_fault.h"
#include "support/read_fault_posix.h"

namespace {

RealRead realRead = nullptr;
RealPread realPread = nullptr;

ReadFaultKind kindNamed(const std::string& name) {
    if (name == "error") return READ_FAULT_ERROR;
    if (name == "cut") return READ_FAULT_CUT;
    return READ_FAULT_NONE;
}

// Before main: the real calls, then the fault the environment names. A
// setting that cannot be followed ends the process, so that no test
// passes without its fault.
__attribute__((constructor)) void armFromEnvironment() {
    realRead = reinterpret_cast<RealRead>(dlsym(RTLD_NEXT, "read"));
    realPread = reinterpret_cast<RealPread>(dlsym(RTLD_NEXT, "pread"));
    const char* setting = getenv("READ_FAULT");
    if (!realRead || !realPread || !setting) abort();
    const std::string text = setting;
    const size_t kindEnd = text.find(':'), atEnd = text.find(':', kindEnd + 1);
    if (kindEnd == std::string::npos || atEnd == std::string::npos) abort();
    const ReadFaultKind kind = kindNamed(text.substr(0, kindEnd));
    const uint64_t at = std::strtoull(text.c_str() + kindEnd + 1, nullptr, 10);
    if (kind == READ_FAULT_NONE || !armReadFault(text.substr(atEnd + 1), kind, at)) abort();
}

}  // namespace

// The real calls are looked up again should anything read before the
// constructor has run.
extern "C" ssize_t read(int fd, void* dest, size_t count) {
    if (!realRead) realRead = reinterpret_cast<RealRead>(dlsym(RTLD_NEXT, "read"));
    return faultyRead(fd, dest, count, realRead);
}

extern "C" ssize_t pread(int fd, void* dest, size_t count, off_t offset) {
    if (!realPread) realPread = reinterpret_cast<RealPread>(dlsym(RTLD_NEXT, "pread"));
    return faultyPread(fd, dest, count, offset, realPread);
}

// The POSIX read fault's own calls (read_fault.h): what a read of the armed
// file does, given the real read or pread to do it with. The test program
// reaches them through the linker's wrappers (read_fault_wrap.cpp), the
// batch tool run as a process through a preloaded library
// (tests/cli/read_fault_preload.cpp).
#pragma once

#include <sys/types.h>

typedef ssize_t (*RealRead)(int fd, void* dest, size_t count);
typedef ssize_t (*RealPread)(int fd, void* dest, size_t count, off_t offset);

ssize_t faultyRead(int fd, void* dest, size_t count, RealRead real);
ssize_t faultyPread(int fd, void* dest, size_t count, off_t offset, RealPread real);

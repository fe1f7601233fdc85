// A fault put under the real reads of one file, at the boundary between the
// core and the system: the code under test reads through os.h as always,
// the system's own calls still do the reading, and reads of the armed file
// fail or find it cut from a given byte on.
//   POSIX (read_fault_posix.cpp): the test program is linked with
//   -Wl,--wrap=read -Wl,--wrap=pread (read_fault_wrap.cpp), so the core's
//   calls reach the fault first; a cut truncates the file for real.
//   Windows (read_fault_win32.cpp): the main module's import of kernel32's
//   ReadFile is replaced by a function that calls the real one. A file that
//   the core holds open shares nothing, so no cut can be made beside it:
//   reads past the cut are made at the file's real end instead, where the
//   real ReadFile answers as it does at any end of file.
//
//   ASSERT_TRUE(armReadFault(path, READ_FAULT_ERROR, 4096));
//   ... read path ...
//   EXPECT_TRUE(readFaultStruck());
//   disarmReadFault();
#pragma once

#include <cstdint>
#include <string>

enum ReadFaultKind {
    READ_FAULT_NONE = 0,
    // A read that reaches byte at fails with the system's I/O error; the
    // bytes before it arrive (a read across it gives them alone).
    READ_FAULT_ERROR,
    // The first read that reaches past byte at finds the file cut to at
    // bytes.
    READ_FAULT_CUT,
};

// Arms the fault for the file at path, whichever handle reads it, until
// disarmed. Arm and disarm while no other thread reads. False when the file
// cannot be found or the fault cannot be put in place.
bool armReadFault(const std::string& path, ReadFaultKind kind, uint64_t at);
// Whether the armed fault has struck: a read failed, or came to the cut.
bool readFaultStruck();
void disarmReadFault();

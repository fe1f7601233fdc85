// Runs the bad-input tests of the program and of tonvale-cli.exe, or,
// started by a test as a helper process, holds a file open or sends Ctrl+C.
// The trackbar class is registered first, as the program's entry does.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "win/ctrl_c_sender.h"
#include "win/locking_process.h"

int main(int argc, char** argv) {
    const int helperResult = holdOpenIfAsked(argc, argv);
    if (helperResult >= 0) return helperResult;
    const int senderResult = sendCtrlCIfAsked(argc, argv);
    if (senderResult >= 0) return senderResult;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

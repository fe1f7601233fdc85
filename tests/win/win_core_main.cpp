// Runs the tests, or, started by a test as a helper process, holds a file open.
#include <gtest/gtest.h>

#include "win/locking_process.h"

int main(int argc, char** argv) {
    int helperResult = holdOpenIfAsked(argc, argv);
    if (helperResult >= 0) return helperResult;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

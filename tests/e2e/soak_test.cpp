// Soak: the real tonvale.exe through many Browse -> Apply -> Save -> preview
// close cycles, driven from this process as in the journeys. After each
// cycle the program's GDI and USER object counts (GetGuiResources) and its
// private bytes (GetProcessMemoryInfo) are recorded; after the first cycles
// they must stay flat. A leak of one bitmap, window, icon or buffer a cycle
// shows as a count or a size that keeps climbing.
//
//   tonvale_e2e_soak.exe --cycles 300
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "e2e/pictures.h"
#include "e2e/user_driver.h"
#include "resource.h"
#include "support/temp_dir.h"

namespace {

int cycles = 300;

// From this cycle on the figures must not move: the first cycles fill the
// caches that the system keeps for a process (the file dialogs' shell
// objects, the heap's free lists, fonts).
const int SETTLED_CYCLE = 20;

// Private bytes may grow by this much over the last LATE_CYCLES cycles, and
// by STEP_TOLERANCE from the settled cycle to the last. The heap is not
// compacted: the same work can end with a page or two more committed,
// depending on where the last cycle's blocks landed, and the system's
// libraries keep small caches of their own, which may grow once, late, by a
// step (seen under Wine 8 on a busy machine: 104 KiB between cycles 40 and
// 60, flat for the 240 cycles after). A leak grows every cycle instead: the
// smallest block a cycle allocates is the 3 KiB of pixels of the 64 x 16
// picture (with its baseline, 24 KiB of HSV records and their baseline,
// about 54 KiB a cycle), and a leak of as little as 1 KiB a cycle would
// cross the late bound within 64 cycles and the whole one within 256.
// 64 KiB is one allocation granule of the system.
// Measured under Wine 8: 13,275,136 bytes at cycle 20 and 13,283,328 at
// cycle 300 (two pages more, in two steps), GDI 295 and USER 33 throughout.
const size_t PRIVATE_BYTES_TOLERANCE = 64 * 1024;
const size_t STEP_TOLERANCE = 256 * 1024;
const int LATE_CYCLES = 100;

// GDI and USER objects may be this many above the settled count. The system
// libraries (most likely the file dialogs) can create objects of their own
// late, at cycles that depend on timing: on two cores one more GDI object
// appeared at cycle 54 and the count then stayed flat for the 246 cycles
// after; on a loaded machine with a new Wine prefix the count went from 295
// to 298 over the 300 cycles, up to three of them after cycle 20. A leak of
// one object a cycle would be 280 more by the end, of one every 50 cycles 5
// more.
const unsigned long OBJECT_TOLERANCE = 4;

// Waits for a box of the program and returns it, or fails the test.
HWND nextBox(const RunningProgram& program) {
    SeenBox box = waitForBox(program);
    EXPECT_NE(box.window, nullptr) << "no dialog appeared";
    return box.window;
}

bool gone(HWND window) { return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }); }

TEST(Soak, BrowseApplySaveAndPreviewCloseCyclesLeaveTheProgramsResourcesFlat) {
    TempDir dir;
    const std::string input = dir.file("soak.bmp");
    // Wide enough for the caption's buttons, so that the close box can be clicked.
    writeBytes(input, picture24(64, 16));
    const Bytes expected = expectedFile(input, Adjustment{true, 120, 10, -10});
    ASSERT_FALSE(expected.empty());

    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND dialog = program.dialog;
    // The settings of every Apply: check box on, hue 120, saturation +10,
    // value -10, set with the keyboard once (Tab from Browse to each slider).
    click(dialog, IDC_HSV_ENABLE);  // applies nothing yet: no picture
    ASSERT_TRUE(waitUntil([&] { return GetDlgCtrlID(program.focus()) == IDC_HSV_ENABLE; }));
    ASSERT_TRUE(program.tabTo(IDC_HUE));
    for (int i = 0; i < 6; ++i) program.pressKey(VK_NEXT);    // six pages of 18
    for (int i = 0; i < 12; ++i) program.pressKey(VK_RIGHT);  // and twelve steps
    ASSERT_TRUE(waitUntil([&] { return itemText(dialog, IDC_HUE_VALUE) == "120"; }));
    ASSERT_TRUE(program.tabTo(IDC_SAT));
    program.pressKey(VK_NEXT);
    ASSERT_TRUE(waitUntil([&] { return itemText(dialog, IDC_SAT_VALUE) == "10"; }));
    ASSERT_TRUE(program.tabTo(IDC_VAL));
    program.pressKey(VK_PRIOR);
    ASSERT_TRUE(waitUntil([&] {
        return itemText(dialog, IDC_HUE_VALUE) == "120" && itemText(dialog, IDC_SAT_VALUE) == "10" &&
               itemText(dialog, IDC_VAL_VALUE) == "-10";
    }));

    std::vector<ProcessResources> figures;
    ProcessResources withDialogOpen, withPreview;  // in the first cycle
    printf("measured by %s\n", processResources(program.process).measuredBy);
    const DWORD start = GetTickCount();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // Browse.
        click(dialog, IDC_BROWSE);
        HWND open = nextBox(program);
        ASSERT_NE(open, nullptr) << "cycle " << cycle;
        if (cycle == 1) withDialogOpen = processResources(program.process);
        answerFileDialog(open, input);
        ASSERT_TRUE(gone(open)) << "cycle " << cycle;
        HWND preview = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (preview = program.preview()) != nullptr; })) << "cycle " << cycle;
        // Apply. The program takes the clicks in the order they come, so
        // the Save below finds the Apply done.
        click(dialog, IDC_UPDATE);
        // Save, to a new name each time (the journeys test the prompt).
        const std::string output = dir.file("out" + std::to_string(cycle) + ".bmp");
        click(dialog, IDC_SAVE);
        HWND save = nextBox(program);
        ASSERT_NE(save, nullptr) << "cycle " << cycle;
        answerFileDialog(save, output);
        ASSERT_TRUE(gone(save)) << "cycle " << cycle;
        ASSERT_TRUE(waitUntil([&] { return readBytes(output) == expected; }))
            << "cycle " << cycle << ": the saved file differs from the expected one";
        DeleteFileA(output.c_str());
        if (cycle == 1) withPreview = processResources(program.process);
        // The preview's close box.
        const POINT closeBox = closeBoxPoint(preview);
        mouseClick(closeBox.x, closeBox.y);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(preview); })) << "cycle " << cycle;
        program.settle(0);

        figures.push_back(processResources(program.process));
        const ProcessResources& now = figures.back();
        if (cycle == 1 || cycle % 20 == 0 || cycle == cycles)
            printf("cycle %4d: GDI %4lu  USER %4lu  private %8zu bytes  (%.1f s)\n", cycle, now.gdiObjects,
                   now.userObjects, now.privateBytes, (GetTickCount() - start) / 1000.0);
        fflush(stdout);
    }

    // The measures see what the program holds: the open dialog's windows and
    // GDI objects, the preview's window.
    EXPECT_GT(withDialogOpen.gdiObjects, figures[0].gdiObjects);
    EXPECT_GT(withDialogOpen.userObjects, figures[0].userObjects);
    EXPECT_GT(withPreview.userObjects, figures[0].userObjects);

    ASSERT_GT(cycles, SETTLED_CYCLE) << "too few cycles to judge";
    const ProcessResources& settled = figures[SETTLED_CYCLE - 1];
    const ProcessResources& last = figures.back();
    EXPECT_GT(last.gdiObjects, 0u) << "no GDI objects counted: nothing to compare";
    EXPECT_LE(last.gdiObjects, settled.gdiObjects + OBJECT_TOLERANCE);
    EXPECT_LE(last.userObjects, settled.userObjects + OBJECT_TOLERANCE);
    EXPECT_GT(last.privateBytes, 0u);
    EXPECT_LE(last.privateBytes, settled.privateBytes + STEP_TOLERANCE)
        << "private bytes grew from " << settled.privateBytes << " to " << last.privateBytes;
    ASSERT_GT(cycles - LATE_CYCLES, SETTLED_CYCLE) << "too few cycles to judge";
    const ProcessResources& late = figures[cycles - LATE_CYCLES - 1];
    EXPECT_LE(last.privateBytes, late.privateBytes + PRIVATE_BYTES_TOLERANCE)
        << "private bytes grew from " << late.privateBytes << " to " << last.privateBytes << " in the last "
        << LATE_CYCLES << " cycles";
    // And no count ever climbed further on the way.
    for (int cycle = SETTLED_CYCLE; cycle <= cycles; ++cycle) {
        EXPECT_LE(figures[cycle - 1].gdiObjects, settled.gdiObjects + OBJECT_TOLERANCE) << "cycle " << cycle;
        EXPECT_LE(figures[cycle - 1].userObjects, settled.userObjects + OBJECT_TOLERANCE) << "cycle " << cycle;
    }

    click(dialog, IDC_EXIT);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--cycles") == 0) cycles = atoi(argv[i + 1]);
    return RUN_ALL_TESTS();
}

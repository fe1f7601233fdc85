// Screenshots for the README, made by driving the real tonvale.exe as in the
// journeys: the main dialog after start, and the preview of a sample picture
// (a colourful gradient made here) before and after an adjustment. Each
// picture on the screen is first checked against the file expected for it
// (pictures.h), so a screenshot shows what the program really does.
//
// Run inside Wine's own desktop (tests/e2e/in-wine-desktop), so that the
// windows have their frames and captions drawn:
//   tonvale_e2e_screenshots.exe --shots FOLDER
// writes main-dialog.bmp, preview-before.bmp and preview-after.bmp there.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "e2e/pictures.h"
#include "e2e/user_driver.h"
#include "resource.h"
#include "support/temp_dir.h"

namespace {

std::string shotFolder;

// The screen around windows, with a margin of the desktop.
void shoot(const std::string& name, std::initializer_list<HWND> windows) {
    RECT area = windowRect(*windows.begin());
    for (HWND window : windows) {
        const RECT rect = windowRect(window);
        area.left = std::min(area.left, rect.left);
        area.top = std::min(area.top, rect.top);
        area.right = std::max(area.right, rect.right);
        area.bottom = std::max(area.bottom, rect.bottom);
    }
    const int MARGIN = 12;
    area.right = std::min<LONG>(area.right + MARGIN, GetSystemMetrics(SM_CXSCREEN));
    area.bottom = std::min<LONG>(area.bottom + MARGIN, GetSystemMetrics(SM_CYSCREEN));
    writeBytes(shotFolder + "\\" + name, screenBmp(area));
}

bool shows(HWND preview, const Bytes& file) {
    const BmpPixels expected = bmpPixels(file);
    return waitUntil([&] { return screenPixels(preview, expected.width, expected.height) == expected.pixels; },
                     5000);
}

// Presses key until label reads expected, one press at a time, each waited
// for by its label.
void pressUntil(const RunningProgram& program, UINT key, int label, const char* expected) {
    for (int i = 0; i < 400 && itemText(program.dialog, label) != expected; ++i) {
        const std::string before = itemText(program.dialog, label);
        program.pressKey(key);
        waitUntil([&] { return itemText(program.dialog, label) != before; }, 5000);
    }
    ASSERT_EQ(itemText(program.dialog, label), expected);
}

TEST(Screenshots, MainDialogAndThePreviewBeforeAndAfterAnAdjustment) {
    ASSERT_FALSE(shotFolder.empty()) << "usage: --shots FOLDER";
    // The sample in a folder of a short name, so that the path box shows
    // all of it: C:\samples\gradient.bmp.
    CreateDirectoryA("C:\\samples", nullptr);
    const std::string sample = "C:\\samples\\gradient.bmp";
    writeBytes(sample, gradientPicture(420, 240));  // wide enough for the whole preview title
    struct Cleanup {
        ~Cleanup() {
            DeleteFileA("C:\\samples\\gradient.bmp");
            RemoveDirectoryA("C:\\samples");
        }
    } cleanup;

    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND dialog = program.dialog;
    program.settle(300);  // the first paint of every control
    shoot("main-dialog.bmp", {dialog});

    click(dialog, IDC_BROWSE);
    SeenBox open = waitForBox(program);
    ASSERT_NE(open.window, nullptr);
    answerFileDialog(open.window, sample);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(open.window); }));
    HWND preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = program.preview()) != nullptr; }));
    ASSERT_TRUE(shows(preview, expectedFile(sample, Adjustment{})));
    // Back to the main dialog (a click on its caption), as a user would
    // before adjusting: both captions then look as they do at work.
    ASSERT_TRUE(program.activateDialog());
    program.settle(300);
    shoot("preview-before.bmp", {dialog, preview});

    // Hue +126 degrees, saturation -40 %, with the keyboard; the check box
    // and the update button with the mouse's click.
    click(dialog, IDC_HSV_ENABLE);
    ASSERT_TRUE(waitUntil([&] { return GetDlgCtrlID(program.focus()) == IDC_HSV_ENABLE; }));
    ASSERT_TRUE(program.tabTo(IDC_HUE));
    pressUntil(program, VK_NEXT, IDC_HUE_VALUE, "126");
    ASSERT_TRUE(program.tabTo(IDC_SAT));
    pressUntil(program, VK_PRIOR, IDC_SAT_VALUE, "-40");
    click(dialog, IDC_UPDATE);
    ASSERT_TRUE(shows(preview, expectedFile(sample, Adjustment{true, 126, -40, 0})));
    program.settle(300);
    shoot("preview-after.bmp", {dialog, preview});

    click(dialog, IDC_EXIT);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--shots") == 0) shotFolder = argv[i + 1];
    return RUN_ALL_TESTS();
}

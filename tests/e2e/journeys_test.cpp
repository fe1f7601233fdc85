// End to end: the real tonvale.exe, started as its own process and driven
// from this one only as a user can (buttons clicked, keys pressed, paths
// typed into the real open and save dialogs, close boxes clicked with the
// mouse), checking what the user sees: captions, positions and sizes, label
// texts, message boxes, and the preview's pixels as the screen shows them.
// Saved files and the pixels shown are compared byte for byte with what the
// colour functions give for the same picture and settings, one pixel at a
// time (pictures.h); one journey also checks that tonvale-cli.exe writes the
// file the program saved.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "e2e/pictures.h"
#include "e2e/user_driver.h"
#include "resource.h"
#include "support/temp_dir.h"

namespace {

// The program's texts, as the code page 932 bytes its ANSI functions use.
// 画像ﾌｧｲﾙを開く (the open dialog's title)
const char OPEN_TITLE[] = "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xf0\x8a\x4a\x82\xad";
// ﾌﾟﾚﾋﾞｭ保存 (the save dialog's title)
const char SAVE_TITLE[] = "\xcc\xdf\xda\xcb\xde\xad\x95\xdb\x91\xb6";
// 画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました
const char OPEN_IMAGE_FAILED[] =
    "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xcc\xb5\xb0\xcc\xdf\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd";
// 画像が読み込まれていません
const char NO_IMAGE[] =
    "\x89\xe6\x91\x9c\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9"
    "\x82\xf1";

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        program = std::make_unique<RunningProgram>(programToStart());
        ASSERT_TRUE(program->started()) << "the main dialog of tonvale.exe did not appear";
    }

    // The tonvale.exe to start; empty for the one beside this test program.
    virtual std::string programToStart() const { return ""; }

    // Every journey ends as the user ends the program: the Exit button. The
    // process ends with 0 and leaves no window behind.
    void TearDown() override {
        // A skipped SetUp starts nothing.
        if (!program || !program->started() || !IsWindow(program->dialog)) return;
        click(program->dialog, IDC_EXIT);
        ASSERT_TRUE(program->waitForExit()) << "Exit did not end the program";
        EXPECT_EQ(program->exitCode(), 0u);
        EXPECT_TRUE(program->allWindows().empty()) << describe(program->allWindows());
    }

    HWND dialog() const { return program->dialog; }
    std::string labels() const {
        return itemText(dialog(), IDC_HUE_VALUE) + "," + itemText(dialog(), IDC_SAT_VALUE) + "," +
               itemText(dialog(), IDC_VAL_VALUE);
    }

    std::string write(const std::string& name, const Bytes& bytes) const {
        const std::string path = dir.file(name);
        writeBytes(path, bytes);
        return path;
    }

    // Browse: the button, then the real open dialog, with path typed into it.
    void browse(const std::string& path) {
        click(dialog(), IDC_BROWSE);
        SeenBox box = waitForBox(*program);
        ASSERT_NE(box.window, nullptr) << "no open dialog";
        EXPECT_EQ(box.caption, OPEN_TITLE);
        answerFileDialog(box.window, path);
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }));
        program->settle();
    }

    // Save: the button, then the real save dialog with name typed in; when
    // the file exists, the dialog asks and the user answers Yes.
    void save(const std::string& name, bool expectOverwritePrompt = false) {
        click(dialog(), IDC_SAVE);
        SeenBox box = waitForBox(*program);
        ASSERT_NE(box.window, nullptr) << "no save dialog";
        EXPECT_EQ(box.caption, SAVE_TITLE);
        answerFileDialog(box.window, name);
        if (expectOverwritePrompt) {
            SeenBox prompt = waitForBox(*program, 10000, {box.window});
            ASSERT_NE(prompt.window, nullptr) << "no overwrite prompt";
            EXPECT_EQ(prompt.caption, SAVE_TITLE);  // the prompt carries the dialog's title
            ASSERT_NE(GetDlgItem(prompt.window, IDYES), nullptr);
            click(GetDlgItem(prompt.window, IDYES));
        }
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }));
        program->settle();
    }

    // The next box is a message box "Error" with text; the user presses OK.
    void expectError(const char* text) {
        SeenBox box = waitForBox(*program);
        ASSERT_NE(box.window, nullptr) << "no message box";
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, text);
        click(GetDlgItem(box.window, IDOK));
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box.window); }));
        program->settle();
    }

    // No box opens within a while (a negative check: the time is a bound on
    // how long the program would take to show one, not a measurement).
    void expectNoBox() {
        program->settle();
        SeenBox box = waitForBox(*program, 700);
        EXPECT_EQ(box.window, nullptr) << "unexpected box " << box.caption << ": " << box.text;
        if (box.window) click(GetDlgItem(box.window, IDCANCEL));
    }

    // The preview shows file's pixels (a 24-bit BMP) 1:1 on the screen.
    void expectPreviewShows(const Bytes& file) {
        const BmpPixels expected = bmpPixels(file);
        ASSERT_EQ(expected.bits, 24);
        HWND preview = program->preview();
        ASSERT_NE(preview, nullptr) << "no preview";
        Bytes shown;
        // The paint follows the command; wait for it rather than guess.
        waitUntil([&] {
            shown = screenPixels(preview, expected.width, expected.height);
            return shown == expected.pixels;
        }, 5000);
        EXPECT_TRUE(shown == expected.pixels) << "the preview does not show the expected pixels";
        if (shown != expected.pixels) keepForInspection(file, bmpFile(expected.width, expected.height, 24, {}, shown));
    }

    // With TONVALE_E2E_DUMP naming a folder, a mismatch leaves the expected
    // picture, the one on the screen and the whole screen there.
    static void keepForInspection(const Bytes& expected, const Bytes& shown) {
        const char* folder = getenv("TONVALE_E2E_DUMP");
        if (!folder) return;
        writeBytes(std::string(folder) + "\\expected.bmp", expected);
        writeBytes(std::string(folder) + "\\shown.bmp", shown);
        writeBytes(std::string(folder) + "\\screen.bmp",
                   screenBmp(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
    }

    // Back to the main dialog with a click on its caption.
    void activateDialog() {
        ASSERT_TRUE(program->activateDialog()) << "clicks on the caption did not bring the focus back";
        program->settle();
    }

    // Moves the focus with Tab until it is on control id.
    void tabTo(int id) { ASSERT_TRUE(program->tabTo(id)) << "Tab did not reach control " << id; }

    // Presses key count times and waits until label shows expected.
    void keys(UINT key, int count, int label, const std::string& expected) {
        for (int i = 0; i < count; ++i) program->pressKey(key);
        EXPECT_TRUE(waitUntil([&] { return itemText(dialog(), label) == expected; }))
            << "label " << label << " shows " << itemText(dialog(), label) << ", not " << expected;
        program->settle();
    }

    Bytes reference(const std::string& input, const Adjustment& adjustment) {
        Bytes file = expectedFile(input, adjustment);
        EXPECT_FALSE(file.empty()) << input << " does not load";
        return file;
    }

    TempDir dir;
    std::unique_ptr<RunningProgram> program;
};

TEST_F(Journey, StartShowsTheEmptyDialogAtTheTopLeftWithTheFocusOnBrowse) {
    EXPECT_EQ(windowText(dialog()), "Tonvale  Ver 1.01");
    const RECT rect = windowRect(dialog());
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(labels(), "0,0,0");
    EXPECT_EQ(itemText(dialog(), IDC_PATH), "");
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog(), IDC_HSV_ENABLE), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(program->focus(), GetDlgItem(dialog(), IDC_BROWSE));
    EXPECT_EQ(program->preview(), nullptr);
    EXPECT_EQ(program->windows("#32770").size(), 1u);
}

// Enter right after start: the focus is on Browse, so Enter presses it and
// the open dialog appears; cancelled, it leaves no message.
TEST_F(Journey, EnterRightAfterStart) {
    ASSERT_EQ(program->focus(), GetDlgItem(dialog(), IDC_BROWSE));
    program->pressKey(VK_RETURN);
    SeenBox box = waitForBox(*program);
    ASSERT_NE(box.window, nullptr) << "Enter did not run Browse";
    EXPECT_EQ(box.caption, OPEN_TITLE);
    click(GetDlgItem(box.window, IDCANCEL));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(box.window); }));
    expectNoBox();  // a cancelled Browse shows no message
    EXPECT_TRUE(IsWindowVisible(dialog()));
}

// When the open or the save dialog closes, the focus is back on the push
// button that opened it, with the button no default one; Enter presses it
// again.
TEST_F(Journey, EnterAfterTheOpenOrSaveDialogClosesPressesItsButtonAgain) {
    // Browse, cancelled: Enter opens the open dialog again, and the picture
    // chosen there loads.
    click(dialog(), IDC_BROWSE);
    SeenBox cancelled = waitForBox(*program);
    ASSERT_NE(cancelled.window, nullptr) << "no open dialog";
    click(GetDlgItem(cancelled.window, IDCANCEL));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(cancelled.window); }));
    ASSERT_TRUE(waitUntil([&] { return program->focus() == GetDlgItem(dialog(), IDC_BROWSE); }));
    program->pressKey(VK_RETURN);
    SeenBox open = waitForBox(*program);
    ASSERT_NE(open.window, nullptr) << "Enter on Browse did not run Browse";
    EXPECT_EQ(open.caption, OPEN_TITLE);
    const std::string path = write("enter.bmp", picture24(27, 13));
    answerFileDialog(open.window, path);
    ASSERT_TRUE(waitUntil([&] { return program->preview() != nullptr; })) << "no preview";
    EXPECT_EQ(itemText(dialog(), IDC_PATH), path);

    // Saved: Enter opens the save dialog again, and the name typed there
    // gets the picture too.
    activateDialog();
    save(dir.file("first"));
    expectNoBox();
    ASSERT_TRUE(waitUntil([&] { return program->focus() == GetDlgItem(dialog(), IDC_SAVE); }));
    program->pressKey(VK_RETURN);
    SeenBox saveAgain = waitForBox(*program);
    ASSERT_NE(saveAgain.window, nullptr) << "Enter on Save did not run Save";
    EXPECT_EQ(saveAgain.caption, SAVE_TITLE);
    answerFileDialog(saveAgain.window, dir.file("second"));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(saveAgain.window); }));
    expectNoBox();
    const Bytes plain = reference(path, Adjustment{});
    EXPECT_TRUE(readBytes(dir.file("first.bmp")) == plain);
    EXPECT_TRUE(readBytes(dir.file("second.bmp")) == plain) << "the second save did not write the picture";
}

struct DepthCase {
    const char* name;
    int32_t width, height;
    Bytes (*make)(int32_t, int32_t);
};

TEST_F(Journey, BrowseShowsPicturesOfEveryDepthBesideTheDialogAtTheirSize) {
    const DepthCase cases[] = {
        {"palette8.bmp", 37, 23, picture8},
        {"high16.bmp", 33, 21, picture16},
        {"true24.bmp", 35, 19, picture24},
        {"true32.bmp", 31, 17, picture32},
    };
    for (const DepthCase& depth : cases) {
        SCOPED_TRACE(depth.name);
        const std::string path = write(depth.name, depth.make(depth.width, depth.height));
        browse(path);
        expectNoBox();
        EXPECT_EQ(itemText(dialog(), IDC_PATH), path);
        HWND preview = program->preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(windowText(preview), "Tonvale - Preview [" + std::string(depth.name) + "] (" +
                                           std::to_string(depth.width) + "x" +
                                           std::to_string(depth.height) + ")");
        EXPECT_EQ(program->windows("#32770").size(), 2u) << "one preview at a time";
        const RECT main = windowRect(dialog()), rect = windowRect(preview);
        EXPECT_EQ(rect.left, main.right);
        EXPECT_EQ(rect.top, main.top);
        EXPECT_EQ(rect.right - rect.left, depth.width + 2 * GetSystemMetrics(SM_CXFRAME));
        EXPECT_EQ(rect.bottom - rect.top,
                  depth.height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME));
        // The whole picture fits the client area. The preview sizes its window
        // with the sizing frame (SM_CXFRAME) although it has the thinner
        // dialog frame, so the client area is a little larger than the
        // picture, which sits at its top-left corner.
        RECT client = {};
        GetClientRect(preview, &client);
        EXPECT_GE(client.right, depth.width);
        EXPECT_GE(client.bottom, depth.height);
        // The check box is clear: the picture as it is, converted to 24 bits.
        expectPreviewShows(reference(path, Adjustment{}));
        EXPECT_EQ(labels(), "0,0,0");
    }
}

// One journey through the adjustment, as a user makes it: sliders with the
// keyboard (only their numbers change), the check box (applies at once),
// Enter on a slider (applies), the update button (applies), Escape
// (nothing), then Save twice through the save dialog.
TEST_F(Journey, AdjustWithKeyboardCheckBoxEnterAndUpdateThenSave) {
    const std::string path = write("sky.bmp", picture24(45, 29));
    browse(path);
    const Bytes plain = reference(path, Adjustment{});
    expectPreviewShows(plain);

    // Back to the dialog, then Tab from Browse: the check box, then the hue
    // slider.
    activateDialog();
    EXPECT_EQ(program->focus(), GetDlgItem(dialog(), IDC_BROWSE));
    tabTo(IDC_HUE);
    keys(VK_NEXT, 5, IDC_HUE_VALUE, "90");  // Page Down: five pages of 18
    EXPECT_EQ(labels(), "90,0,0");
    tabTo(IDC_SAT);
    keys(VK_PRIOR, 3, IDC_SAT_VALUE, "-30");  // Page Up: three pages of 10
    tabTo(IDC_VAL);
    keys(VK_RIGHT, 7, IDC_VAL_VALUE, "7");  // arrows: one step each
    EXPECT_EQ(labels(), "90,-30,7");
    expectPreviewShows(plain);  // only the numbers changed
    expectNoBox();

    // The check box applies at once; clearing it restores the picture.
    const Bytes adjusted = reference(path, Adjustment{true, 90, -30, 7});
    ASSERT_TRUE(bmpPixels(adjusted).pixels != bmpPixels(plain).pixels);  // a visible change
    click(dialog(), IDC_HSV_ENABLE);
    expectPreviewShows(adjusted);
    click(dialog(), IDC_HSV_ENABLE);
    expectPreviewShows(plain);
    click(dialog(), IDC_HSV_ENABLE);
    expectPreviewShows(adjusted);
    ASSERT_TRUE(waitUntil([&] { return GetDlgCtrlID(program->focus()) == IDC_HSV_ENABLE; }));

    // Enter on a slider applies the current settings.
    tabTo(IDC_HUE);
    keys(VK_END, 1, IDC_HUE_VALUE, "359");
    expectPreviewShows(adjusted);  // not yet
    program->pressKey(VK_RETURN);
    const Bytes enter = reference(path, Adjustment{true, 359, -30, 7});
    ASSERT_TRUE(bmpPixels(enter).pixels != bmpPixels(adjusted).pixels);
    expectPreviewShows(enter);
    expectNoBox();

    // The update button applies.
    tabTo(IDC_SAT);
    keys(VK_NEXT, 1, IDC_SAT_VALUE, "-20");
    expectPreviewShows(enter);
    click(dialog(), IDC_UPDATE);
    const Bytes updated = reference(path, Adjustment{true, 359, -20, 7});
    ASSERT_TRUE(bmpPixels(updated).pixels != bmpPixels(enter).pixels);
    expectPreviewShows(updated);
    EXPECT_EQ(labels(), "359,-20,7");

    // Escape does nothing: no box, the dialog stays, nothing changes.
    tabTo(IDC_VAL);
    program->pressKey(VK_ESCAPE);
    expectNoBox();
    EXPECT_TRUE(IsWindowVisible(dialog()));
    EXPECT_EQ(WaitForSingleObject(program->process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(labels(), "359,-20,7");
    expectPreviewShows(updated);

    // Save with a name typed without extension: ".bmp" is appended, and
    // the file is the expected one and what the preview shows.
    save(dir.file("result"));
    expectNoBox();
    EXPECT_FALSE(fileExists(dir.file("result")));
    const Bytes saved = readBytes(dir.file("result.bmp"));
    EXPECT_TRUE(saved == updated) << "the saved file differs from the expected one";
    expectPreviewShows(saved);
    // The batch tool beside the program writes the same bytes.
    const std::string batch = dir.file("batch.bmp");
    ASSERT_EQ(runProgram(programFolder() + "tonvale-cli.exe",
                         "--hue 359 --saturation -20 --value 7 -f \"" + path + "\" -o \"" + batch + "\""), 0);
    EXPECT_TRUE(readBytes(batch) == saved) << "tonvale-cli.exe wrote another file";

    // Again over that file: the dialog asks, Yes replaces it. The check box
    // cleared first, so that the new file differs from the old.
    click(dialog(), IDC_HSV_ENABLE);
    expectPreviewShows(plain);
    save(dir.file("result"), true);
    expectNoBox();
    EXPECT_TRUE(readBytes(dir.file("result.bmp")) == plain) << "the file was not replaced";
}

// Enter applies on the check box and on the path box as on a slider (see
// above), each reached with Tab past the push buttons.
TEST_F(Journey, EnterOnTheCheckBoxOrThePathBoxApplies) {
    const std::string path = write("field.bmp", picture24(31, 17));
    browse(path);
    activateDialog();
    click(dialog(), IDC_HSV_ENABLE);
    Bytes shown = reference(path, Adjustment{true, 0, 0, 0});
    expectPreviewShows(shown);
    const struct {
        int focus;
        int hue;  // after five more pages of 18 on the hue slider
    } cases[] = {{IDC_PATH, 90}, {IDC_HSV_ENABLE, 180}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.focus);
        tabTo(IDC_HUE);
        keys(VK_NEXT, 5, IDC_HUE_VALUE, std::to_string(row.hue));
        expectPreviewShows(shown);  // not yet
        tabTo(row.focus);
        program->pressKey(VK_RETURN);
        const Bytes applied = reference(path, Adjustment{true, row.hue, 0, 0});
        ASSERT_TRUE(bmpPixels(applied).pixels != bmpPixels(shown).pixels);
        expectPreviewShows(applied);
        expectNoBox();
        EXPECT_EQ(SendMessageA(GetDlgItem(dialog(), IDC_HSV_ENABLE), BM_GETCHECK, 0, 0), BST_CHECKED);
        shown = applied;
    }
}

TEST_F(Journey, SaveBeforeAnyPictureSaysNoPictureIsLoaded) {
    click(dialog(), IDC_SAVE);
    expectError(NO_IMAGE);
    expectNoBox();
    EXPECT_TRUE(IsWindowVisible(dialog()));
}

TEST_F(Journey, BrowseToAFileThatIsNoBmpSaysTheOpenFailed) {
    // First a picture, whose preview the failed Browse takes away.
    browse(write("first.bmp", picture24(20, 10)));
    ASSERT_NE(program->preview(), nullptr);
    const std::string notes = write("notes.bmp", Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
    click(dialog(), IDC_BROWSE);
    SeenBox box = waitForBox(*program);
    ASSERT_NE(box.window, nullptr);
    answerFileDialog(box.window, notes);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(box.window); }));
    expectError(OPEN_IMAGE_FAILED);
    EXPECT_EQ(itemText(dialog(), IDC_PATH), notes);
    EXPECT_EQ(program->preview(), nullptr);
    // With no picture, Save says so.
    click(dialog(), IDC_SAVE);
    expectError(NO_IMAGE);
}

TEST_F(Journey, ThePreviewClosedByItsCloseBoxLeavesNothingToSave) {
    browse(write("closed.bmp", picture24(64, 48)));
    HWND preview = program->preview();
    ASSERT_NE(preview, nullptr);
    const POINT box = closeBoxPoint(preview);
    mouseClick(box.x, box.y);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(preview); })) << "the close box did not close the preview";
    EXPECT_EQ(program->preview(), nullptr);
    EXPECT_EQ(program->allWindows().size(), 1u)
        << "the preview's window was not destroyed: " << describe(program->allWindows());
    click(dialog(), IDC_SAVE);
    expectError(NO_IMAGE);
    // Apply with nothing shown does nothing either.
    click(dialog(), IDC_UPDATE);
    expectNoBox();
}

TEST_F(Journey, TheCloseBoxEndsTheProgramWithZeroAndNoWindowLeft) {
    browse(write("open.bmp", picture24(16, 16)));
    ASSERT_NE(program->preview(), nullptr);
    const POINT box = closeBoxPoint(dialog());
    mouseClick(box.x, box.y);
    ASSERT_TRUE(program->waitForExit()) << "the close box did not end the program";
    EXPECT_EQ(program->exitCode(), 0u);
    EXPECT_TRUE(program->allWindows().empty());
}

TEST_F(Journey, ExitWithAPictureShownEndsTheProgramWithZeroAndNoWindowLeft) {
    browse(write("shown.bmp", picture32(16, 16)));
    ASSERT_NE(program->preview(), nullptr);
    click(dialog(), IDC_EXIT);
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(program->exitCode(), 0u);
    EXPECT_TRUE(program->allWindows().empty());
}

}  // namespace

// The program as a Windows user gets it: unpacked from the release archive.
// scripts/test packs the archive, unpacks it and names the folder in
// TONVALE_RELEASE_DIR (a Linux path, seen by Wine under Z:); without it the
// test is skipped.
class FromReleaseArchive : public Journey {
protected:
    void SetUp() override {
        if (releaseFolder().empty()) GTEST_SKIP() << "TONVALE_RELEASE_DIR is not set (scripts/test sets it)";
        Journey::SetUp();
    }
    std::string programToStart() const override { return releaseFolder() + "\\tonvale.exe"; }

    static std::string releaseFolder() {
        const char* folder = getenv("TONVALE_RELEASE_DIR");
        return folder ? std::string("Z:") + folder : "";
    }
};

TEST_F(FromReleaseArchive, StartsShowsAPictureAndEndsWithZero) {
    EXPECT_EQ(windowText(dialog()), "Tonvale  Ver 1.01");
    const Bytes picture = picture24(37, 21);
    const std::string path = write("archive.bmp", picture);
    browse(path);
    HWND preview = program->preview();
    ASSERT_NE(preview, nullptr) << "no preview";
    EXPECT_EQ(windowText(preview), "Tonvale - Preview [archive.bmp] (37x21)");
    expectPreviewShows(reference(path, Adjustment{}));
}

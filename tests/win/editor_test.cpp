// The editor's commands behind the real main dialog: Browse through the
// real open dialog, Apply with the real check box and sliders, Save through
// the real save dialog, the preview closed by its close box, and teardown.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <set>

#include "colour/hsv_buffer.h"
#include "common/result_codes.h"
#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "ui/preview_window.h"
#include "win/main_dialog_fixture.h"
#include "win/win_text.h"

namespace {

// The colour arguments run blue, green, red, the byte order of a 24-bit bitmap, so 0, 0, 255 is
// pure red. A row of 4 pixels is 12 bytes and needs no padding, which makes RED and GREEN 36 bytes
// of nothing but pixels.
const Bytes RED_FILE = plainBmp24(4, 3, 0, 0, 255);
const Bytes RED = plainPixels(4, 3, 0, 0, 255);
const Bytes GREEN = plainPixels(4, 3, 0, 255, 0);
// Does not begin with the BM signature, and its 8 bytes are fewer than the 14 of a BMP file
// header.
const Bytes NOT_A_BMP = {'G', 'I', 'F', '8', '9', 'a', 0, 0};

}  // namespace

using EditorTest = MainDialogTest;

TEST_F(EditorTest, StartsEmptyWithIconsAndZeroLabels) {
    EXPECT_EQ(editor.mainDialog, dialog);
    EXPECT_EQ(editor.preview, nullptr);
    EXPECT_EQ(editor.hsv, nullptr);
    EXPECT_EQ(editor.baselinePixels, nullptr);
    EXPECT_EQ(editor.baselineHsv, nullptr);
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), 0);
    for (int id : {IDC_HUE_VALUE, IDC_SAT_VALUE, IDC_VAL_VALUE}) EXPECT_EQ(itemText(dialog, id), "0") << id;
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_HSV_ENABLE), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(itemText(dialog, IDC_PATH), "");
}

TEST_F(EditorTest, TheSlidersAreSetUpWithTheirRangesStepsAndTicks) {
    struct Slider {
        int id, minimum, maximum, step;
    };
    // The step is the trackbar's page size and its tick spacing alike, so one number serves both
    // checks below.
    for (Slider s : {Slider{IDC_HUE, 0, 359, 18}, Slider{IDC_SAT, -100, 100, 10},
                     Slider{IDC_VAL, -100, 100, 10}}) {
        HWND slider = item(s.id);
        EXPECT_EQ(className(slider), "msctls_trackbar32") << s.id;
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), s.minimum) << s.id;
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), s.maximum) << s.id;
        EXPECT_EQ(SendMessageA(slider, TBM_GETPAGESIZE, 0, 0), s.step) << s.id;
        EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 0) << s.id;
        // Automatic ticks every step between the ends (in whatever order the
        // control keeps them).
        std::set<long> ticks, expected;
        // TBM_GETNUMTICS counts the ticks at the two ends, but TBM_GETTIC indexes only those
        // between them, hence the 2 taken off.
        const long interior = static_cast<long>(SendMessageA(slider, TBM_GETNUMTICS, 0, 0)) - 2;
        for (long i = 0; i < interior; ++i)
            ticks.insert(static_cast<long>(SendMessageA(slider, TBM_GETTIC, i, 0)));
        // For hue this gives 18, 36 and so on to 342, since 360 would pass the end; for the other
        // two it gives -90 to 90. That is 19 ticks on each slider.
        for (long t = s.minimum + s.step; t < s.maximum; t += s.step) expected.insert(t);
        EXPECT_EQ(ticks, expected) << s.id;
    }
}

TEST_F(EditorTest, BeforeAnyBrowseApplyDoesNothingAndSaveHasNoImage) {
    // Checked first, so that the missing picture and not a cleared check box is what leaves Apply
    // without work.
    clickCheckBox();
    // Nothing at all, not even the wait and arrow cursors: the one set here
    // stays.
    const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    SetCursor(cross);
    editor.apply();
    EXPECT_EQ(GetCursor(), cross);
    ModalAnswerer answerer({});
    EXPECT_EQ(editor.save(), RC_NO_IMAGE);
    EXPECT_TRUE(answerer.unexpected.empty());  // no save dialog was opened
}

TEST_F(EditorTest, BrowseShowsThePictureAndTakesTheBaselines) {
    const std::string path = dir.file("red.bmp");
    writeBytes(path, RED_FILE);
    // Asserted, because the lines below follow pointers that exist only after a good load.
    ASSERT_EQ(browseTo(path), RC_DONE);
    EXPECT_EQ(itemText(dialog, IDC_PATH), path);
    ASSERT_NE(editor.preview, nullptr);
    EXPECT_TRUE(IsWindowVisible(editor.preview->dialogWindow));
    // The preview is an owned window, not a child: Windows keeps it above the main dialog and
    // destroys it along with its owner.
    EXPECT_EQ(GetWindow(editor.preview->dialogWindow, GW_OWNER), dialog);
    EXPECT_EQ(previewPixels(), RED);
    ASSERT_NE(editor.baselinePixels, nullptr);
    EXPECT_EQ(Bytes(editor.baselinePixels, editor.baselinePixels + editor.preview->imageBytes), RED);
    ASSERT_NE(editor.hsv, nullptr);
    EXPECT_EQ(editor.hsv->width, 4);
    EXPECT_EQ(editor.hsv->height, 3);
    ASSERT_NE(editor.baselineHsv, nullptr);
    // With the check box off nothing has been adjusted yet, so the working records must still
    // equal their baseline byte for byte.
    EXPECT_EQ(memcmp(editor.baselineHsv, editor.hsv->records, editor.hsv->byteSize), 0);
}

TEST_F(EditorTest, ANewPictureIsShownWithTheCurrentSettings) {
    // Hue is an angle in degrees: red lies at 0, so a turn by 120 lands on green.
    setSlider(IDC_HUE, 120);
    clickCheckBox();
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    EXPECT_EQ(previewPixels(), GREEN);
    // Setting the position by message does not notify the dialog, so this number was written by
    // the click or the Browse and not by the slider's move.
    EXPECT_EQ(itemText(dialog, IDC_HUE_VALUE), "120");
}

TEST_F(EditorTest, ACancelledBrowseChangesNothing) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    PreviewWindow* shown = editor.preview;
    const std::string path = itemText(dialog, IDC_PATH);
    ModalAnswerer answerer({cancelBox()});
    EXPECT_EQ(editor.browse(), RC_CANCELLED);
    EXPECT_TRUE(answerer.allAnswered());
    // The same object, not an equal one: the old preview may be given up only once a file has been
    // chosen, or cancelling would lose the picture.
    EXPECT_EQ(editor.preview, shown);
    EXPECT_TRUE(IsWindowVisible(shown->dialogWindow));
    EXPECT_EQ(itemText(dialog, IDC_PATH), path);
}

TEST_F(EditorTest, AFailedBrowseAfterAGoodOneLeavesNoPictureToApplyOrSave) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    // The handle and the pointers are copied now, because the next Browse puts another preview
    // object in editor.preview and the old window could no longer be reached through it.
    HWND oldWindow = editor.preview->dialogWindow;
    HsvBuffer* oldHsv = editor.hsv;
    uint8_t* oldBaseline = editor.baselinePixels;
    const std::string badPath = dir.file("not-a-picture.bmp");
    writeBytes(badPath, NOT_A_BMP);

    EXPECT_EQ(browseTo(badPath), RC_OPEN_IMAGE_FAILED);
    EXPECT_FALSE(IsWindow(oldWindow));
    // The label names the last file chosen, even when its load failed.
    EXPECT_EQ(itemText(dialog, IDC_PATH), badPath);
    // After a failed load there is a preview object, but it is hidden and its image has no pixels.
    // A test for a null preview is therefore not enough to tell whether there is a picture.
    ASSERT_NE(editor.preview, nullptr);
    EXPECT_FALSE(IsWindowVisible(editor.preview->dialogWindow));
    EXPECT_EQ(editor.preview->image->pixels, nullptr);
    // The earlier HSV data and baselines stay until the next good Browse.
    EXPECT_EQ(editor.hsv, oldHsv);
    EXPECT_EQ(editor.baselinePixels, oldBaseline);

    // The old HSV data is still there, so each command has to stop at the missing pixels, with the
    // check box off and on. The commands go straight to the dialog and leave the box itself
    // unchanged; only clickCheckBox toggles it.
    for (int checked : {0, 1}) {
        if (checked) clickCheckBox();
        for (int id : {IDC_UPDATE, IDOK, IDC_HSV_ENABLE}) command(id);
        EXPECT_EQ(editor.preview->image->pixels, nullptr) << checked;
    }
    ModalAnswerer answerer({});
    EXPECT_EQ(editor.save(), RC_NO_IMAGE);
    EXPECT_TRUE(answerer.unexpected.empty());

    // The next good Browse replaces them.
    ASSERT_EQ(browseToNew("red-again.bmp", RED_FILE), RC_DONE);
    EXPECT_NE(editor.preview->image->pixels, nullptr);
}

TEST_F(EditorTest, TheCheckBoxSwitchesTheAdjustmentOnAndOff) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    setSlider(IDC_HUE, 120);
    clickCheckBox();  // on: applies at once
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_HSV_ENABLE), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(previewPixels(), GREEN);
    clickCheckBox();  // off: the loaded picture again
    EXPECT_EQ(previewPixels(), RED);
}

TEST_F(EditorTest, ApplyStartsFromTheBaselinesEveryTime) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    setSlider(IDC_HUE, 120);
    clickCheckBox();
    ASSERT_EQ(previewPixels(), GREEN);
    // A second turn by 120 degrees would make it blue if Apply accumulated.
    for (int i = 0; i < 2; ++i) {
        command(IDC_UPDATE);
        EXPECT_EQ(previewPixels(), GREEN) << i;
    }
}

TEST_F(EditorTest, SaturationAndValueShiftTheWholePicture) {
    // (200, 100, 50) with value +100 becomes (255, 127, 64); saturation -100
    // turns pure red white, since its value is 1.
    struct Case {
        Bytes file;
        int saturation, value;
        Bytes expected;
    };
    // File colours are again blue, green, red. In the first case the value rises to its top and
    // scales the colour by 255/200: 100 gives 127.5, expected as 127, and 50 gives 63.75, expected
    // as 64. In the last case the value falls to 0, which is black whatever the hue and
    // saturation.
    const Case cases[] = {
        {plainBmp24(2, 2, 50, 100, 200), 0, 100, plainPixels(2, 2, 64, 127, 255)},
        {plainBmp24(2, 2, 0, 0, 255), -100, 0, plainPixels(2, 2, 255, 255, 255)},
        {plainBmp24(2, 2, 50, 100, 200), 0, -100, plainPixels(2, 2, 0, 0, 0)},
    };
    // Clicked once, outside the loop: a click for each case would switch the adjustment off again
    // every second time.
    clickCheckBox();
    for (const Case& c : cases) {
        // Both sliders are set for each case, so nothing carries over from the one before. The
        // Browse that follows applies them; setting them changes no pixels.
        setSlider(IDC_SAT, c.saturation);
        setSlider(IDC_VAL, c.value);
        ASSERT_EQ(browseToNew("case.bmp", c.file), RC_DONE);
        // Rows of 2 pixels take 6 bytes padded to 8, and the zero padding is compared as well.
        EXPECT_EQ(previewPixels(), c.expected) << c.saturation << " " << c.value;
    }
}

TEST_F(EditorTest, MovingASliderChangesOnlyItsNumber) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    clickCheckBox();
    ASSERT_EQ(previewPixels(), RED);
    // Keys on a trackbar move it and notify the dialog with WM_HSCROLL.
    struct Move {
        int slider;
        UINT key;
        int label;
        const char* expected;
    };
    // The order matters, since each move starts where the last one left that slider. Hue goes to
    // its end, 359, and one line step back to 358; saturation goes to -100 and one page of 10 up
    // to -90; value starts at 0, steps to -1 and then jumps to 100.
    const Move moves[] = {
        {IDC_HUE, VK_END, IDC_HUE_VALUE, "359"},
        {IDC_HUE, VK_LEFT, IDC_HUE_VALUE, "358"},
        {IDC_SAT, VK_HOME, IDC_SAT_VALUE, "-100"},
        {IDC_SAT, VK_NEXT, IDC_SAT_VALUE, "-90"},
        {IDC_VAL, VK_LEFT, IDC_VAL_VALUE, "-1"},
        {IDC_VAL, VK_END, IDC_VAL_VALUE, "100"},
    };
    for (const Move& m : moves) {
        SendMessageA(item(m.slider), WM_KEYDOWN, m.key, 1);
        // A real key release carries a repeat count of 1 with the two top bits set, for a key that
        // was down and is now going up.
        SendMessageA(item(m.slider), WM_KEYUP, m.key, 0xC0000001);
        EXPECT_EQ(itemText(dialog, m.label), m.expected) << m.slider << " " << m.key;
    }
    // The check box is on, so an Apply at saturation -90 would have washed the red out almost to
    // white. Plain red shows that the moves reached only the labels.
    EXPECT_EQ(previewPixels(), RED);
}

TEST_F(EditorTest, ClosingThePreviewKeepsTheHsvDataButLeavesNothingToSave) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    HWND window = editor.preview->dialogWindow;
    // This is the message the close box itself produces. It is sent and not posted, so the preview
    // has been torn down by the time the next line runs.
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Unlike after a failed Browse, the pointer itself is null here, so Apply and Save have to
    // cope with both a missing preview and a preview without pixels.
    EXPECT_EQ(editor.preview, nullptr);
    EXPECT_FALSE(IsWindow(window));
    // The HSV data and the baselines belong to the editor and outlive the preview, so their
    // presence does not mean that a picture is open.
    EXPECT_NE(editor.hsv, nullptr);
    EXPECT_NE(editor.baselinePixels, nullptr);
    EXPECT_NE(editor.baselineHsv, nullptr);
    command(IDC_UPDATE);  // nothing to apply to
    ModalAnswerer answerer({});
    EXPECT_EQ(editor.save(), RC_NO_IMAGE);
    EXPECT_TRUE(answerer.unexpected.empty());
}

TEST_F(EditorTest, SaveWritesTheAdjustedPixelsAsA24BitBmp) {
    // Width 3: rows of 9 bytes padded to 12.
    ASSERT_EQ(browseToNew("red3x2.bmp", plainBmp24(3, 2, 0, 0, 255)), RC_DONE);
    setSlider(IDC_HUE, 120);
    clickCheckBox();
    const std::string path = dir.file("saved.bmp");
    ModalAnswerer answerer({chooseFile(path)});
    EXPECT_EQ(editor.save(), RC_DONE);
    EXPECT_TRUE(answerer.allAnswered());

    // A 14-byte file header and a 40-byte info header. Fields not set below, among them the
    // compression, the image size and the resolution, are expected to be zero.
    Bytes expected(54, 0);
    expected[0] = 'B';
    expected[1] = 'M';
    // The whole file is 82 bytes: 54 of headers, 2 rows of 12, and the 4 zero bytes expected after
    // the pixels.
    putLe32(expected, 2, 24 + 58);
    putLe32(expected, 10, 54);
    putLe32(expected, 14, 40);
    putLe32(expected, 18, 3);
    putLe32(expected, 22, 2);
    putLe16(expected, 26, 1);
    putLe16(expected, 28, 24);
    const Bytes green = plainPixels(3, 2, 0, 255, 0);
    expected.insert(expected.end(), green.begin(), green.end());
    // These 4 bytes follow the last row and are counted in the size field above.
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(EditorTest, SaveWritesThePixelsOfTheLastApplyNotOfLaterSliderMoves) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    setSlider(IDC_HUE, 120);
    clickCheckBox();
    // Applied, this would turn red to blue, so green in the file proves that Save takes the
    // preview's pixels and does not read the sliders.
    setSlider(IDC_HUE, 240);  // not applied
    const std::string path = dir.file("saved.bmp");
    ModalAnswerer answerer({chooseFile(path)});
    ASSERT_EQ(editor.save(), RC_DONE);
    const Bytes saved = readBytes(path);
    // 54 bytes of headers, 36 of pixels and the 4 closing zeros make 94. The size is asserted
    // first, because the next line cuts both ends off by position.
    ASSERT_EQ(saved.size(), 54 + GREEN.size() + 4);
    EXPECT_EQ(Bytes(saved.begin() + 54, saved.end() - 4), GREEN);
}

// Each row: the attributes of a file that Save replaces (the dialog asks
// first: yes). The new file keeps hidden and system, which MoveFileExA
// alone would take from the new file, and gets none that the old one lacked.
TEST_F(EditorTest, SaveOverAFileKeepsItsHiddenAndSystemAttributes) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::string path = dir.file("saved.bmp");
    for (const DWORD attributes : {DWORD(0), DWORD(FILE_ATTRIBUTE_HIDDEN), kept}) {
        SCOPED_TRACE(attributes);
        writeBytes(path, Bytes{'o', 'l', 'd'});
        // FILE_ATTRIBUTE_NORMAL is how Windows spells "no attributes", so it takes the place of 0.
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL));
        ModalAnswerer answerer({chooseFile(path), pressButton(IDYES)});
        EXPECT_EQ(editor.save(), RC_DONE);
        EXPECT_TRUE(answerer.allAnswered());
        EXPECT_EQ(readBytes(path).size(), 54 + RED.size() + 4);
        // The mask leaves out other attributes, such as archive, which Windows may set on a newly
        // written file.
        EXPECT_EQ(GetFileAttributesA(path.c_str()) & kept, attributes);
        // Windows refuses to overwrite a hidden or system file through a plain CREATE_ALWAYS, so
        // the attributes are cleared before the next round writes the file again.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(EditorTest, ACancelledSaveWritesNothing) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    ModalAnswerer answerer({cancelBox()});
    // Cancelling has a code of its own, apart from RC_NO_IMAGE, which is returned without opening
    // a dialog.
    EXPECT_EQ(editor.save(), RC_CANCELLED);
    EXPECT_TRUE(answerer.allAnswered());
}

TEST_F(EditorTest, CloseFreesEverythingAndEndsTheDialog) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    HWND window = editor.preview->dialogWindow;
    command(IDC_EXIT);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(editor.preview, nullptr);
    EXPECT_EQ(editor.hsv, nullptr);
    EXPECT_EQ(editor.baselinePixels, nullptr);
    EXPECT_EQ(editor.baselineHsv, nullptr);
    // TearDown reads this pointer and, finding it null, does not send the dialog a second
    // WM_CLOSE.
    EXPECT_EQ(editor.mainDialog, nullptr);
    EXPECT_EQ(editor.instance, nullptr);
}

// FileChooser against the real common dialogs, answered from a thread timer.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "common/result_codes.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "ui/file_chooser.h"
#include "win/modal_answerer.h"
#include "win/win_text.h"

namespace {

// Pairs of a name and a pattern, closed by an empty string: the literal's own terminator supplies
// the second zero at the end.
const char FILTER[] = "Pictures\0*.bmp\0";
const char TITLE[] = "Pick one";
const DWORD OPEN_FLAGS = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
// OFN_OVERWRITEPROMPT makes the dialog itself ask before an existing file is accepted.
const DWORD SAVE_FLAGS = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

}  // namespace

TEST(FileChooser, TheRequestIsTheShortRecordWithTheCallersStrings) {
    FileChooser chooser(HWND_DESKTOP, FILTER, TITLE, SAVE_FLAGS, "bmp");
    // 76 bytes is the 32-bit OPENFILENAMEA without the three members added at its end later; the
    // full record has 88.
    EXPECT_EQ(chooser.request.lStructSize, 76u);
    EXPECT_EQ(chooser.request.hwndOwner, HWND_DESKTOP);
    // The pointers are compared, not the text: the record refers to the caller's filter and title,
    // which must therefore outlive the chooser.
    EXPECT_EQ(chooser.request.lpstrFilter, FILTER);
    EXPECT_EQ(chooser.request.nFilterIndex, 1u);
    // The record points into the chooser object itself, so a plain copy of a chooser would still
    // write to the first one's buffer.
    EXPECT_EQ(chooser.request.lpstrFile, chooser.fileName);
    EXPECT_EQ(chooser.request.nMaxFile, 260u);
    EXPECT_EQ(chooser.request.lpstrTitle, TITLE);
    EXPECT_STREQ(chooser.request.lpstrDefExt, "bmp");
    EXPECT_EQ(chooser.request.lpstrInitialDir, nullptr);
    EXPECT_EQ(chooser.request.lpstrCustomFilter, nullptr);
    EXPECT_EQ(chooser.request.lpstrFileTitle, nullptr);
    EXPECT_EQ(chooser.request.hInstance, nullptr);
    EXPECT_EQ(chooser.request.lpfnHook, nullptr);
    // The dialog reads this buffer as the name to propose, so it has to start out empty.
    for (char byte : chooser.fileName) EXPECT_EQ(byte, 0);
}

TEST(FileChooser, CancellingEitherDialogIsCancelled) {
    {
        SeenBox box;
        FileChooser chooser(nullptr, FILTER, TITLE, OPEN_FLAGS, nullptr);
        // Set up before the call, because chooseOpen does not return until the dialog has been
        // answered.
        ModalAnswerer answerer({cancelBox(&box)});
        EXPECT_EQ(chooser.chooseOpen(), FC_CANCELLED);
        EXPECT_TRUE(answerer.allAnswered());
        EXPECT_FALSE(answerer.timedOut);
        EXPECT_EQ(box.caption, TITLE);
        ASSERT_EQ(box.fileTypes.size(), 1u);
        EXPECT_EQ(box.fileTypes[0], "Pictures");
    }
    {
        char out[PATH_BYTES];
        // The filler makes any write to the caller's buffer show.
        memset(out, 'x', sizeof out);
        FileChooser chooser(nullptr, FILTER, TITLE, SAVE_FLAGS, "bmp");
        ModalAnswerer answerer({cancelBox()});
        EXPECT_EQ(chooser.chooseSave(out), FC_CANCELLED);
        EXPECT_TRUE(answerer.allAnswered());
        EXPECT_EQ(out[0], 'x');  // untouched
    }
}

TEST(FileChooser, OpenGivesTheChosenPath) {
    TempDir dir;
    const std::string path = dir.file("chosen.bmp");
    writeBytes(path, colourfulBmp24(2, 2));
    FileChooser chooser(nullptr, FILTER, TITLE, OPEN_FLAGS, nullptr);
    ModalAnswerer answerer({chooseFile(path)});
    EXPECT_EQ(chooser.chooseOpen(), FC_OK);
    EXPECT_TRUE(answerer.allAnswered());
    EXPECT_TRUE(answerer.unexpected.empty());
    // chooseOpen returns only a code; the path stays in the chooser's own buffer.
    EXPECT_STREQ(chooser.fileName, path.c_str());
}

TEST(FileChooser, OpenAcceptsOnlyAnExistingFile) {
    TempDir dir;
    SeenBox warning;
    FileChooser chooser(nullptr, FILTER, TITLE, OPEN_FLAGS, nullptr);
    // The dialog refuses the missing file with a box of its own and stays
    // open; then it is cancelled.
    ModalAnswerer answerer({chooseFile(dir.file("missing.bmp")), pressButton(IDOK, &warning),
                            cancelBox()});
    // Accepting the box does not end the call, so the result comes from the cancel that follows
    // it.
    EXPECT_EQ(chooser.chooseOpen(), FC_CANCELLED);
    EXPECT_TRUE(answerer.allAnswered());
    EXPECT_TRUE(warning.seen);
    EXPECT_FALSE(answerer.timedOut);
}

TEST(FileChooser, SaveAddsTheDefaultExtensionAndPadsWithZeros) {
    TempDir dir;
    char out[PATH_BYTES];
    memset(out, 'x', sizeof out);
    FileChooser chooser(nullptr, FILTER, TITLE, SAVE_FLAGS, "bmp");
    ModalAnswerer answerer({chooseFile(dir.file("result"))});
    EXPECT_EQ(chooser.chooseSave(out), FC_OK);
    EXPECT_TRUE(answerer.allAnswered());
    EXPECT_TRUE(answerer.unexpected.empty());
    const std::string expected = dir.file("result.bmp");
    EXPECT_STREQ(out, expected.c_str());
    // Starts at the terminator and runs to the end of the buffer, so none of the filler may be
    // left behind. The assertion stops at the first wrong byte.
    for (size_t i = expected.size(); i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(FileChooser, SaveAsksBeforeReplacingAFile) {
    TempDir dir;
    const std::string path = dir.file("existing.bmp");
    writeBytes(path, colourfulBmp24(1, 1));
    struct Case {
        int answer;
        int expected;
    };
    for (Case c : {Case{IDYES, FC_OK}, Case{IDNO, FC_CANCELLED}}) {
        char out[PATH_BYTES] = {};
        SeenBox prompt;
        FileChooser chooser(nullptr, FILTER, TITLE, SAVE_FLAGS, "bmp");
        // Yes needs two steps and ends the dialog. No needs a third, or nothing in the list would
        // close the dialog and chooseSave would keep waiting.
        std::vector<ModalAnswerer::Step> steps = {chooseFile(path), pressButton(c.answer, &prompt)};
        // Declining leaves the save dialog open.
        if (c.answer == IDNO) steps.push_back(cancelBox());
        ModalAnswerer answerer(steps);
        EXPECT_EQ(chooser.chooseSave(out), c.expected) << c.answer;
        EXPECT_TRUE(answerer.allAnswered()) << c.answer;
        EXPECT_TRUE(prompt.seen) << c.answer;
        EXPECT_FALSE(answerer.timedOut);
        if (c.expected == FC_OK) {
            EXPECT_STREQ(out, path.c_str());
        }
    }
}

TEST(FileChooser, ADialogThePlatformCannotBuildFailsWithTheDialogsOwnCode) {
    // A custom template asked for but none given: the platform records an
    // extended error. (Wine still shows its dialog, which is cancelled.)
    const DWORD broken = OFN_ENABLETEMPLATE;
    {
        FileChooser chooser(nullptr, FILTER, TITLE, OPEN_FLAGS | broken, nullptr);
        ModalAnswerer answerer({cancelBox()});
        // The dialog functions return FALSE for a failure and for a cancel alike; only the
        // extended error tells them apart. allAnswered is not checked, because where no dialog
        // appears the cancel step is never used.
        EXPECT_EQ(chooser.chooseOpen(), FC_OPEN_FAILED);
        EXPECT_FALSE(answerer.timedOut);
    }
    {
        char out[PATH_BYTES] = {};
        FileChooser chooser(nullptr, FILTER, TITLE, SAVE_FLAGS | broken, "bmp");
        ModalAnswerer answerer({cancelBox()});
        EXPECT_EQ(chooser.chooseSave(out), FC_SAVE_FAILED);
        EXPECT_FALSE(answerer.timedOut);
        // A failure leaves the caller's buffer as empty as it was.
        EXPECT_EQ(out[0], 0);
    }
}

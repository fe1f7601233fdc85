// The main dialog's procedure with the real dialog manager: messages of
// failed commands, the program's own open and save dialogs, Escape and
// Enter, and the modal run from start to Exit.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "common/result_codes.h"
#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "ui/main_dialog.h"
#include "ui/preview_window.h"
#include "win/main_dialog_fixture.h"
#include "win/win_text.h"

namespace {

const Bytes RED_FILE = plainBmp24(4, 3, 0, 0, 255);
const Bytes RED = plainPixels(4, 3, 0, 0, 255);
const Bytes GREEN = plainPixels(4, 3, 0, 255, 0);

// Holds a file open without sharing until destroyed, as another program would.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool held() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

}  // namespace

using MainDialogCommands = MainDialogTest;

TEST_F(MainDialogCommands, SaveBeforeBrowseShowsThatNoImageIsLoaded) {
    SeenBox box;
    Answered answered = command(IDC_SAVE, {pressButton(IDOK, &box)});
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_TRUE(answered.unexpected.empty());
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, cp932(u8"画像が読み込まれていません"));
}

TEST_F(MainDialogCommands, BrowseOfAFileThatIsNoPictureShowsTheOpenFailure) {
    const std::string path = dir.file("notes.bmp");
    writeBytes(path, Bytes{'n', 'o', 't', 'e', 's'});
    SeenBox box;
    Answered answered = command(IDC_BROWSE, {chooseFile(path), pressButton(IDOK, &box)});
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_TRUE(answered.unexpected.empty());
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, cp932(u8"画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました"));
    // The message comes after the path is shown and while no preview is.
    EXPECT_EQ(itemText(dialog, IDC_PATH), path);
    ASSERT_NE(editor.preview, nullptr);
    EXPECT_FALSE(IsWindowVisible(editor.preview->dialogWindow));
}

TEST_F(MainDialogCommands, ASaveThatCannotReplaceTheFileShowsTheUnknownError) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    const std::string path = dir.file("held.bmp");
    writeBytes(path, RED_FILE);
    HeldFile holder(path);
    ASSERT_TRUE(holder.held());
    SeenBox prompt, box;
    // The name exists: the dialog asks first.
    Answered answered =
        command(IDC_SAVE, {chooseFile(path), pressButton(IDYES, &prompt), pressButton(IDOK, &box)});
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_TRUE(answered.unexpected.empty());
    EXPECT_TRUE(prompt.seen);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, cp932(u8"原因不明のｴﾗｰです"));
}

TEST_F(MainDialogCommands, CancelledCommandsShowNothing) {
    EXPECT_TRUE(command(IDC_BROWSE, {cancelBox()}).unexpected.empty());
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    Answered answered = command(IDC_SAVE, {cancelBox()});
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_TRUE(answered.unexpected.empty());
}

TEST_F(MainDialogCommands, TheOpenDialogIsTheProgramsOwnAndWantsAnExistingFile) {
    SeenBox open, warning;
    Answered answered = command(IDC_BROWSE, {chooseFile(dir.file("missing.bmp"), &open),
                                             pressButton(IDOK, &warning), cancelBox()});
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_TRUE(answered.unexpected.empty());  // cancelled: no message of the program
    EXPECT_EQ(open.caption, cp932(u8"画像ﾌｧｲﾙを開く"));
    EXPECT_EQ(open.fileTypes, std::vector<std::string>{cp932(u8"BMPﾌｧｲﾙ")});
    // No "open as read-only" box. (Wine hides the save dialog's whatever its
    // flags, so only the open dialog can show it.)
    EXPECT_EQ(open.readOnlyBox, ControlState::Hidden);
    EXPECT_TRUE(warning.seen);
    EXPECT_EQ(editor.preview, nullptr);
}

TEST_F(MainDialogCommands, TheSaveDialogAddsBmpAndAsksBeforeReplacing) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    SeenBox save;
    Answered first = command(IDC_SAVE, {chooseFile(dir.file("out"), &save)});
    EXPECT_TRUE(first.allAnswered);
    EXPECT_TRUE(first.unexpected.empty());
    EXPECT_EQ(save.caption, cp932(u8"ﾌﾟﾚﾋﾞｭ保存"));
    EXPECT_EQ(save.fileTypes, std::vector<std::string>{cp932(u8"BMPﾌｧｲﾙ(*.bmp)")});
    ASSERT_TRUE(fileExists(dir.file("out.bmp")));
    EXPECT_EQ(readBytes(dir.file("out.bmp")).size(), 54 + RED.size() + 4);

    SeenBox prompt;
    Answered second = command(IDC_SAVE, {chooseFile(dir.file("out")), pressButton(IDYES, &prompt)});
    EXPECT_TRUE(second.allAnswered);
    EXPECT_TRUE(second.unexpected.empty());
    EXPECT_TRUE(prompt.seen);
}

using MainDialogKeys = MainDialogTest;

TEST_F(MainDialogKeys, EscapeIsIgnored) {
    for (int id : {IDC_BROWSE, IDC_HUE, IDC_PATH}) {
        focus(id);
        Answered answered = key(VK_ESCAPE);
        EXPECT_TRUE(answered.unexpected.empty()) << id;
        EXPECT_EQ(editor.mainDialog, dialog) << id;
        EXPECT_TRUE(IsWindowVisible(dialog)) << id;
    }
}

TEST_F(MainDialogKeys, EnterAppliesWhenTheFocusIsNotOnAPushButton) {
    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    clickCheckBox();
    for (int id : {IDC_HUE, IDC_SAT, IDC_VAL, IDC_HSV_ENABLE, IDC_PATH}) {
        setSlider(IDC_HUE, 0);
        command(IDC_UPDATE);
        ASSERT_EQ(previewPixels(), RED) << id;
        setSlider(IDC_HUE, 120);
        ASSERT_EQ(previewPixels(), RED) << id;  // a slider alone changes nothing
        focus(id);
        Answered answered = key(VK_RETURN);
        EXPECT_TRUE(answered.unexpected.empty()) << id;
        EXPECT_EQ(previewPixels(), GREEN) << id;
    }
}

// A push button gets the focus either from the dialog manager, as Tab moves
// it (the button becomes the default one), or directly, as a click or a
// closing file dialog leaves it (Wine's dialog manager then sends Enter as
// IDOK). Either way Enter presses the button.
class MainDialogEnter : public MainDialogTest, public ::testing::WithParamInterface<bool> {
protected:
    void focusButton(int id) {
        if (GetParam())
            focus(id);
        else
            SetFocus(item(id));
    }
};

TEST_P(MainDialogEnter, PressesThePushButtonThatHasTheFocus) {
    SeenBox open;
    focusButton(IDC_BROWSE);
    EXPECT_TRUE(key(VK_RETURN, {cancelBox(&open)}).allAnswered);
    EXPECT_EQ(open.caption, cp932(u8"画像ﾌｧｲﾙを開く"));

    ASSERT_EQ(browseToNew("red.bmp", RED_FILE), RC_DONE);
    SeenBox save;
    focusButton(IDC_SAVE);
    EXPECT_TRUE(key(VK_RETURN, {cancelBox(&save)}).allAnswered);
    EXPECT_EQ(save.caption, cp932(u8"ﾌﾟﾚﾋﾞｭ保存"));

    focusButton(IDC_EXIT);
    key(VK_RETURN);
    EXPECT_EQ(editor.mainDialog, nullptr);
}

INSTANTIATE_TEST_SUITE_P(FocusedBy, MainDialogEnter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheDialogManager" : "SetFocus");
                         });

namespace {

// Steps run one after another from a thread timer inside the modal loop of
// DialogBoxParamA; each returns true when it is done. After the deadline the
// dialog is ended, so that the test fails instead of hanging.
class ModalScript {
public:
    using Step = std::function<bool()>;
    ModalScript(std::vector<Step> script, DWORD timeoutMs = 30000)
        : steps(std::move(script)), deadline(GetTickCount() + timeoutMs) {
        running = this;
        timer = SetTimer(nullptr, 0, 20, onTimer);
    }
    ~ModalScript() {
        KillTimer(nullptr, timer);
        running = nullptr;
    }
    bool finished() const { return next == steps.size(); }
    bool timedOut = false;

private:
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
        if (running) running->tick();
    }
    void tick() {
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            timedOut = true;
            if (editor.mainDialog) EndDialog(editor.mainDialog, -1);
            return;
        }
        if (next < steps.size() && steps[next]()) ++next;
    }
    static ModalScript* running;
    std::vector<Step> steps;
    size_t next = 0;
    DWORD deadline;
    UINT_PTR timer;
};
ModalScript* ModalScript::running = nullptr;

}  // namespace

TEST(MainDialogModal, StartsAtTheTopLeftTabsInTemplateOrderIgnoresEscapeAndEndsWithZero) {
    const std::vector<int> tabOrder = {IDC_HSV_ENABLE, IDC_HUE, IDC_SAT,  IDC_VAL,   IDC_UPDATE,
                                       IDC_SAVE,       IDC_EXIT, IDC_PATH, IDC_BROWSE};
    // The dialog ends through the Exit button or the close box.
    for (bool throughExit : {true, false}) {
        editor.instance = GetModuleHandleA(nullptr);
        HWND dialog = nullptr;
        RECT rect = {-1, -1, -1, -1};
        int firstFocus = 0;
        std::vector<int> tabbedTo;
        bool openAfterEscape = false;
        SeenBox open;
        std::unique_ptr<ModalAnswerer> answerer;
        auto focusId = [] { return GetDlgCtrlID(GetFocus()); };
        std::vector<ModalScript::Step> steps = {[&] {
            dialog = editor.mainDialog;
            // The focus arrives once the dialog is shown and active.
            if (!dialog || !IsWindowVisible(dialog) || !GetFocus()) return false;
            GetWindowRect(dialog, &rect);
            firstFocus = focusId();
            return true;
        }};
        for (size_t i = 0; i < tabOrder.size(); ++i) {
            steps.push_back([&] {
                PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
                return true;
            });
            steps.push_back([&] {
                tabbedTo.push_back(focusId());
                return true;
            });
        }
        steps.push_back([&] {
            // Tabbed to, Browse is the default button: Enter presses it.
            answerer.reset(new ModalAnswerer({cancelBox(&open)}));
            PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
            return true;
        });
        steps.push_back([&] {
            if (!answerer->allAnswered() || !IsWindowEnabled(dialog)) return false;
            PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
            return true;
        });
        steps.push_back([&] {
            openAfterEscape = IsWindowVisible(dialog) && editor.mainDialog == dialog;
            if (throughExit)
                PostMessageA(GetDlgItem(dialog, IDC_EXIT), BM_CLICK, 0, 0);
            else
                PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        });
        ModalScript script(steps);
        const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN),
                                               nullptr, mainDialogProc, 0);
        EXPECT_FALSE(script.timedOut) << throughExit;
        EXPECT_TRUE(script.finished()) << throughExit;
        EXPECT_EQ(result, 0) << throughExit;
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(firstFocus, IDC_BROWSE);
        EXPECT_EQ(tabbedTo, tabOrder);
        EXPECT_EQ(open.caption, cp932(u8"画像ﾌｧｲﾙを開く"));
        EXPECT_TRUE(answerer && answerer->unexpected.empty());
        EXPECT_TRUE(openAfterEscape);
        EXPECT_EQ(editor.mainDialog, nullptr);
        EXPECT_FALSE(IsWindow(dialog));
    }
}

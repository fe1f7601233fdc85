// Bad input and odd places, through the real main dialog and the real open
// and save dialogs: what the user sees (the message box, or the file
// dialog's own warning) and that no file is lost or left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "ui/preview_window.h"
#include "win/locking_process.h"
#include "win/main_dialog_fixture.h"
#include "win/win_files.h"
#include "win/win_text.h"

namespace {

// 画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました (opening the image file failed)
const std::string OPEN_FAILED =
    "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xcc\xb5\xb0\xcc\xdf\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// 原因不明のｴﾗｰです (an error whose cause is not identified)
const std::string UNKNOWN_ERROR = "\x8c\xb4\x88\xf6\x95\x73\x96\xbe\x82\xcc\xb4\xd7\xb0\x82\xc5\x82\xb7";
// 表 (0x95 0x5C: its second byte is a backslash), 示, 保存
const std::string OMOTE = "\x95\x5c";
const std::string SHIMESU = "\x8e\xa6";
const std::string HOZON = "\x95\xdb\x91\xb6";

const Bytes PICTURE = plainBmp24(4, 3, 0, 0, 255);

// Runs action once, the moment the dialog shows the chosen path in its path
// box: after the open dialog has closed and before the picture is loaded.
class BeforeTheLoad {
public:
    BeforeTheLoad(HWND pathBox, std::function<void()> then) : box(pathBox), action(std::move(then)) {
        current = this;
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook)));
    }
    ~BeforeTheLoad() {
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        current = nullptr;
    }
    bool ran = false;

private:
    static LRESULT CALLBACK hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        BeforeTheLoad* self = current;
        if (message == WM_SETTEXT && !self->ran) {
            self->ran = true;
            self->action();
        }
        return CallWindowProcA(self->previous, window, message, wParam, lParam);
    }
    static BeforeTheLoad* current;
    HWND box;
    std::function<void()> action;
    WNDPROC previous = nullptr;
};
BeforeTheLoad* BeforeTheLoad::current = nullptr;

void post(HWND box, int button) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// Types path into the file dialog and presses OK, then Cancel right behind
// it: if the dialog keeps itself open on OK, the Cancel ends it.
ModalAnswerer::Step chooseThenCancel(const std::string& path) {
    return [path](HWND box) {
        SetDlgItemTextA(box, FILE_NAME_BOX, path.c_str());
        post(box, IDOK);
        post(box, IDCANCEL);
    };
}

// Runs before() and then chooses path, while the dialog is open.
ModalAnswerer::Step chooseAfter(std::function<void()> before, const std::string& path) {
    ModalAnswerer::Step choose = chooseFile(path);
    return [before, choose](HWND box) {
        before();
        choose(box);
    };
}

// The names of the files (not folders) in folder.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A name that makes dir\name exactly length bytes long.
std::string nameForPathOf(const std::string& dir, size_t length, const char* extension) {
    const size_t nameLength = length - dir.size() - 1;
    return std::string(nameLength - strlen(extension), 'n') + extension;
}

std::string pathOf(const TempDir& dir, const std::string& name) { return dir.path() + "\\" + name; }

}  // namespace

class BadInput : public MainDialogTest {
protected:
    // A command through the dialog procedure, as its button runs it, with
    // the boxes answered by steps; the text of the program's own message
    // box, if one follows, goes to message.
    Answered run(int id, std::vector<ModalAnswerer::Step> steps, std::string* message) {
        SeenBox box;
        steps.push_back(pressButton(IDOK, &box));
        Answered answered = command(id, std::move(steps));
        *message = box.seen ? box.text : "";
        return answered;
    }
};

// Each row: a file the user chooses in the open dialog, or something done
// to it after the dialog has returned its path and before the load. The
// user sees the open-failure message; the file is left as it was.
TEST_F(BadInput, FilesThatCannotBeLoadedShowTheOpenFailureAndAreLeftAsTheyWere) {
    struct Row {
        const char* what;
        Bytes file;
        void (*onTheWay)(const std::string& path);  // null for nothing
        bool heldOpen;
    };
    const Row rows[] = {
        {"an empty file", Bytes{}, nullptr, false},
        {"a one-byte file", Bytes{'B'}, nullptr, false},
        // 178956971 pixels of 24-bit row are 4 bytes in 32-bit arithmetic.
        {"an RLE8 file whose row size wraps 32 bits", claimingHead(178956971, 1, 8, 1), nullptr, false},
        {"a file that vanished after it was chosen", PICTURE,
         [](const std::string& path) { DeleteFileA(path.c_str()); }, false},
        {"a folder in the chosen file's place", PICTURE,
         [](const std::string& path) {
             DeleteFileA(path.c_str());
             CreateDirectoryA(path.c_str(), nullptr);
         },
         false},
        {"a file held open by another process without sharing", PICTURE, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = pathOf(dir, "chosen.bmp");
        ASSERT_TRUE(writeWin(path, row.file));
        std::string message;
        {
            BeforeTheLoad hook(item(IDC_PATH), [&] {
                if (row.onTheWay) row.onTheWay(path);
            });
            LockingProcess* holder = row.heldOpen ? new LockingProcess(path) : nullptr;
            if (holder) {
                EXPECT_TRUE(holder->holding());
            }
            Answered answered = run(IDC_BROWSE, {chooseFile(path)}, &message);
            delete holder;
            EXPECT_TRUE(answered.allAnswered);
            EXPECT_FALSE(answered.timedOut);
            EXPECT_TRUE(hook.ran);
        }
        EXPECT_EQ(message, OPEN_FAILED);
        EXPECT_EQ(itemText(dialog, IDC_PATH), path);
        ASSERT_NE(editor.preview, nullptr);
        EXPECT_FALSE(IsWindowVisible(editor.preview->dialogWindow));
        EXPECT_EQ(editor.preview->image->pixels, nullptr);
        if (!row.onTheWay) {
            EXPECT_EQ(readWin(path), row.file);
        }
        RemoveDirectoryA(path.c_str());
        DeleteFileA(path.c_str());
    }
    // The program goes on: a good picture loads.
    EXPECT_EQ(browseToNew("good.bmp", PICTURE), RC_DONE);
}

// Each row: a path that the file dialog itself does not return, so that
// the program is never asked: the dialog warns and stays open (or opens the
// folder), the user cancels it, no message of the program follows and
// nothing is made.
TEST_F(BadInput, TheFileDialogsRefuseWhatIsNoFileOrNoFolder) {
    ASSERT_EQ(browseToNew("picture.bmp", PICTURE), RC_DONE);
    CreateDirectoryA(pathOf(dir, "folder.bmp").c_str(), nullptr);
    const std::string vanishing = pathOf(dir, "vanishing.bmp");
    ASSERT_TRUE(writeWin(vanishing, PICTURE));
    const std::string nowhere = pathOf(dir, "no-such-folder\\out.bmp");
    struct Row {
        const char* what;
        int command;
        ModalAnswerer::Step choose;
        bool warns;  // the dialog shows a warning of its own
    };
    const Row rows[] = {
        // OK on a folder opens it in the dialog.
        {"a folder chosen in the open dialog", IDC_BROWSE, chooseThenCancel(pathOf(dir, "folder.bmp")), false},
        {"a file deleted while the open dialog shows it", IDC_BROWSE,
         chooseAfter([vanishing] { DeleteFileA(vanishing.c_str()); }, vanishing), true},
        {"a target folder that does not exist", IDC_SAVE, chooseFile(nowhere), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SeenBox warning, stillOpen;
        std::vector<ModalAnswerer::Step> steps = {row.choose};
        if (row.warns) steps.insert(steps.end(), {pressButton(IDOK, &warning), cancelBox(&stillOpen)});
        std::string message;
        Answered answered = run(row.command, steps, &message);
        EXPECT_FALSE(answered.timedOut);
        EXPECT_TRUE(answered.unexpected.empty());
        EXPECT_EQ(message, "");
        EXPECT_EQ(warning.seen, row.warns);
        if (row.warns) {
            EXPECT_NE(warning.text, "");
            // The warning was the file dialog's, which is then still there
            // to be cancelled; had it returned, the program's box would have
            // taken the warning's answer.
            EXPECT_TRUE(stillOpen.seen);
            EXPECT_EQ(stillOpen.fileTypes.size(), 1u);
        }
        // The picture shown before is still there.
        ASSERT_NE(editor.preview, nullptr);
        EXPECT_TRUE(IsWindowVisible(editor.preview->dialogWindow));
    }
    EXPECT_EQ(GetFileAttributesA(pathOf(dir, "no-such-folder").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"picture.bmp"});
}

// Each row: a place to save to that cannot be written. The user sees the
// unknown-error message; the file there keeps its bytes and no temporary
// is left beside it.
TEST_F(BadInput, SavesThatCannotReplaceTheTargetShowTheUnknownErrorAndKeepIt) {
    ASSERT_EQ(browseToNew("picture.bmp", PICTURE), RC_DONE);
    const Bytes old = {'o', 'l', 'd'};
    struct Row {
        const char* what;
        bool readOnly;
        bool heldOpen;
    };
    const Row rows[] = {
        {"a read-only target", true, false},
        {"a target held open by another process without sharing", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string target = pathOf(dir, "target.bmp");
        ASSERT_TRUE(writeWin(target, old));
        if (row.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        std::string message;
        {
            LockingProcess* holder = row.heldOpen ? new LockingProcess(target) : nullptr;
            if (holder) {
                EXPECT_TRUE(holder->holding());
            }
            // The save dialog asks before overwriting: yes.
            Answered answered = run(IDC_SAVE, {chooseFile(target), pressButton(IDYES)}, &message);
            delete holder;
            EXPECT_TRUE(answered.allAnswered);
            EXPECT_FALSE(answered.timedOut);
        }
        EXPECT_EQ(message, UNKNOWN_ERROR);
        EXPECT_EQ(readWin(target), old);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"picture.bmp", "target.bmp"}));
        if (row.readOnly) {
            EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
        }
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(target.c_str());
    }
}

// Each row: a folder and a file name, chosen in the open dialog and then in
// the save dialog: the picture loads without a message and is saved under
// exactly that name, with nothing else left in the folder.
TEST_F(BadInput, LongAndDoubleBytePathsLoadAndSave) {
    const std::string japanese = pathOf(dir, OMOTE + SHIMESU);  // 表示
    ASSERT_TRUE(CreateDirectoryA(japanese.c_str(), nullptr));
    struct Row {
        const char* what;
        std::string folder, input, output;
        std::string title;  // the preview's title
    };
    const Row rows[] = {
        // 259 bytes, the most a path may have.
        {"paths of exactly 259 bytes", dir.path(), nameForPathOf(dir.path(), 259, "-in.bmp"),
         nameForPathOf(dir.path(), 259, "-out.bmp"),
         "Tonvale - Preview [" + nameForPathOf(dir.path(), 259, "-in.bmp") + "] (4x3)"},
        // 表示\表.bmp, saved as 表示\保存表.bmp. The title shows what follows
        // the last byte 0x5C, here the second byte of 表.
        {"double-byte names with 0x5C as a second byte", japanese, OMOTE + ".bmp", HOZON + OMOTE + ".bmp",
         "Tonvale - Preview [.bmp] (4x3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string input = row.folder + "\\" + row.input;
        const std::string output = row.folder + "\\" + row.output;
        ASSERT_TRUE(writeWin(input, PICTURE));
        std::string message;
        Answered opened = run(IDC_BROWSE, {chooseFile(input)}, &message);
        EXPECT_FALSE(opened.timedOut);
        EXPECT_EQ(message, "");
        EXPECT_EQ(itemText(dialog, IDC_PATH), input);
        ASSERT_NE(editor.preview, nullptr);
        EXPECT_EQ(windowText(editor.preview->dialogWindow), row.title);
        Answered saved = run(IDC_SAVE, {chooseFile(output)}, &message);
        EXPECT_FALSE(saved.timedOut);
        EXPECT_EQ(message, "");
        EXPECT_EQ(readWin(output), savedForm(PICTURE));
        EXPECT_EQ(readWin(input), PICTURE);
        std::vector<std::string> expected = {row.input, row.output};
        std::vector<std::string> found = filesIn(row.folder);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        DeleteFileA(input.c_str());
        DeleteFileA(output.c_str());
    }
    RemoveDirectoryA(japanese.c_str());
}

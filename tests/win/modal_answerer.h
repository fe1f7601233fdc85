// Answers, from a thread timer, the modal boxes that the code under test
// opens in this thread: message boxes and the open and save dialogs. A
// thread timer keeps firing inside their modal loops.
//
//   SeenBox box;
//   ModalAnswerer answerer({chooseFile(path, &box)});
//   int code = chooser.chooseOpen();   // the dialog is answered meanwhile
//   EXPECT_TRUE(answerer.allAnswered());
#pragma once

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Whether a box has a control, and whether it shows it.
enum class ControlState { Absent, Hidden, Shown };
void PrintTo(ControlState state, std::ostream* out);  // for test messages

// What a step saw of the box it answered.
struct SeenBox {
    bool seen = false;
    std::string caption;
    std::string text;                     // a message box's text
    std::vector<std::string> fileTypes;   // a file dialog's type list
    ControlState readOnlyBox = ControlState::Absent;  // a file dialog's "open as read-only" box
};

class ModalAnswerer {
public:
    using Step = std::function<void(HWND box)>;

    // Each step answers one box, in the order the boxes appear. Boxes beyond
    // the steps are dismissed and recorded in unexpected. A box still open
    // after timeoutMs is cancelled and timedOut is set, so that a test fails
    // instead of hanging.
    explicit ModalAnswerer(std::vector<Step> steps, DWORD timeoutMs = 30000);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    bool allAnswered() const { return next == steps.size(); }

    bool timedOut = false;
    std::vector<std::string> unexpected;  // "caption: text" of each unexpected box

private:
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD);
    void tick();

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<HWND> present;   // windows that were there before: never answered
    std::vector<HWND> answered;  // boxes already answered, maybe still closing
    DWORD deadline;
    UINT_PTR timer;
};

// Records the box, puts path into the file dialog's name box and presses
// the dialog's OK button.
ModalAnswerer::Step chooseFile(const std::string& path, SeenBox* seen = nullptr);
// Records the box and cancels it.
ModalAnswerer::Step cancelBox(SeenBox* seen = nullptr);
// Records the box and presses button (a message box's IDOK, IDYES...).
ModalAnswerer::Step pressButton(int button, SeenBox* seen = nullptr);

// The file dialog's name box, type list and read-only check box
// (Explorer-style dialog).
constexpr int FILE_NAME_BOX = 0x47C;
constexpr int FILE_TYPE_LIST = 0x470;
constexpr int READ_ONLY_BOX = 0x410;

/*
 * Answers modal boxes from a 20 ms thread timer while the code that opened them is still blocked
 * in their message loop. Each tick lists the thread's open boxes, passes over those already open
 * at construction, disabled or already answered, and hands the first one left to the next step.
 * Steps record what the box shows, then post a button press. The timer finds its answerer through
 * one file-level pointer, so only one answerer can be live at a time.
 */
#include "win/modal_answerer.h"

#include <algorithm>

#include "win/win_text.h"

namespace {

ModalAnswerer* current = nullptr;

bool contains(const std::vector<HWND>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

struct Search {
    std::vector<HWND> found;
};

// A box: a visible dialog of this thread that has controls (the preview
// window has none).
BOOL CALLBACK collectBox(HWND window, LPARAM search) {
    if (className(window) == "#32770" && IsWindowVisible(window) && GetWindow(window, GW_CHILD))
        reinterpret_cast<Search*>(search)->found.push_back(window);
    return TRUE;
}

std::vector<HWND> openBoxes() {
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), collectBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void record(HWND box, SeenBox* seen) {
    if (!seen) return;
    seen->seen = true;
    seen->caption = windowText(box);
    // 0xFFFF is the control id of a message box's text.
    seen->text = itemText(box, 0xFFFF);
    HWND readOnly = GetDlgItem(box, READ_ONLY_BOX);
    seen->readOnlyBox = !readOnly ? ControlState::Absent
                        : IsWindowVisible(readOnly) ? ControlState::Shown
                                                    : ControlState::Hidden;
    HWND types = GetDlgItem(box, FILE_TYPE_LIST);
    // Cleared before the early return, so a reused SeenBox keeps no types from an earlier box.
    seen->fileTypes.clear();
    if (!types) return;
    const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char item[512] = {};
        SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        seen->fileTypes.push_back(item);
    }
}

void press(HWND box, int button) {
    // Posted, not sent: the tick returns before the box acts, so a nested box opened by the press
    // does not run its loop inside tick().
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

}  // namespace

void PrintTo(ControlState state, std::ostream* out) {
    // Indexed by the enum's value, so the order must match ControlState.
    static const char* const NAMES[] = {"absent", "hidden", "shown"};
    *out << NAMES[static_cast<int>(state)];
}

ModalAnswerer::ModalAnswerer(std::vector<Step> answers, DWORD timeoutMs)
    : steps(std::move(answers)), present(openBoxes()), deadline(GetTickCount() + timeoutMs) {
    current = this;
    timer = SetTimer(nullptr, 0, 20, onTimer);
}

ModalAnswerer::~ModalAnswerer() {
    KillTimer(nullptr, timer);
    current = nullptr;
}

void CALLBACK ModalAnswerer::onTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (current) current->tick();
}

void ModalAnswerer::tick() {
    // The signed difference survives the tick counter's wrap: now 0xFFFFFFF0 with deadline 0x10
    // gives -32, not late.
    const bool late = static_cast<LONG>(GetTickCount() - deadline) > 0;
    const std::vector<HWND> boxes = openBoxes();
    // A box under a nested box of its own (disabled) waits for that one;
    // once enabled again it needs a new answer.
    for (HWND box : boxes) {
        if (!IsWindowEnabled(box))
            answered.erase(std::remove(answered.begin(), answered.end(), box), answered.end());
    }
    for (HWND box : boxes) {
        if (contains(present, box) || !IsWindowEnabled(box)) continue;
        if (late) {
            timedOut = true;
            press(box, IDCANCEL);
            PostMessageA(box, WM_CLOSE, 0, 0);
            continue;
        }
        if (contains(answered, box)) continue;
        // The posted press may not have closed the box by the next tick; without this entry it
        // would use up a second step.
        answered.push_back(box);
        if (next < steps.size()) {
            steps[next++](box);
        } else {
            unexpected.push_back(windowText(box) + ": " + itemText(box, 0xFFFF));
            press(box, IDCANCEL);
        }
        return;  // one box per tick: the next may only appear after this answer
    }
}

ModalAnswerer::Step chooseFile(const std::string& path, SeenBox* seen) {
    return [path, seen](HWND box) {
        record(box, seen);
        SetDlgItemTextA(box, FILE_NAME_BOX, path.c_str());
        press(box, IDOK);
    };
}

ModalAnswerer::Step cancelBox(SeenBox* seen) {
    // Only the pointer is captured, so the SeenBox must live until the step has run.
    return [seen](HWND box) {
        record(box, seen);
        press(box, IDCANCEL);
    };
}

ModalAnswerer::Step pressButton(int button, SeenBox* seen) {
    return [button, seen](HWND box) {
        record(box, seen);
        press(box, button);
    };
}

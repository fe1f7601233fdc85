// Binding program objects to real windows and dialogs through the
// "CPP_CLASS" property and sharedWindowProc.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "resource.h"
#include "ui/window_object.h"

namespace {

// Records every message that reaches it, then answers as the base does.
class RecordingObject : public WindowObject {
public:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Noted before the base acts, so messages keeps the order of arrival: those sent while the
        // base handles one come after it.
        messages.push_back(message);
        return WindowObject::handleMessage(window, message, wParam, lParam);
    }
    bool saw(UINT message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    std::vector<UINT> messages;
};

// A private message no window answers by itself.
const UINT PROBE = WM_APP + 7;
// DefWindowProcA answers 0 to PROBE, so this value can only have come from plainProc.
const LRESULT PLAIN_ANSWER = 4321;

// Global because plainProc has no object to record into. Creating and attaching a window add
// messages too, so tests clear it before a probe.
std::vector<UINT> plainMessages;

// The procedure of an ordinary window class, before any subclassing.
LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    plainMessages.push_back(message);
    if (message == PROBE) return PLAIN_ANSWER;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Can be called again for the same name: RegisterClassA then fails, and the nonzero result of
// GetClassInfoA for the existing class is returned instead. The procedure registered first stays
// in force.
ATOM registerClass(const char* name, WNDPROC proc) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    ATOM atom = RegisterClassA(&windowClass);
    return atom ? atom : static_cast<ATOM>(GetClassInfoA(windowClass.hInstance, name, &windowClass));
}

HWND createPlainWindow() {
    registerClass("TonvaleTestPlain", plainProc);
    return CreateWindowExA(0, "TonvaleTestPlain", "plain", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// parameter arrives as the lParam of WM_INITDIALOG: 0 leaves the dialog unbound, an object's
// address binds it while it is being created.
HWND createDialog(LPARAM parameter) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PREVIEW), nullptr,
                              sharedDialogProc(), parameter);
}

// The procedure's address in the form GetWindowLongA returns, for comparison. The cast needs a
// 32-bit build, where a pointer fits in a LONG.
LONG sharedProcValue() { return reinterpret_cast<LONG>(sharedWindowProc); }

}  // namespace

TEST(WindowObject, ConstructionLeavesEveryFieldZero) {
    RecordingObject object;
    EXPECT_EQ(object.window, nullptr);
    EXPECT_EQ(object.previousProc, nullptr);
    EXPECT_EQ(object.isDialog, 0);
    // Null is refused without touching the fields, and detach on an object that was never bound
    // returns false.
    EXPECT_FALSE(object.attach(nullptr));
    EXPECT_EQ(object.window, nullptr);
    EXPECT_FALSE(object.detach());
}

TEST(WindowObject, ADialogInitialisedUnboundIsBoundLaterWithoutSubclassing) {
    HWND dialog = createDialog(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetPropA(dialog, "CPP_CLASS"), nullptr);

    RecordingObject object;
    ASSERT_TRUE(object.attach(dialog));
    EXPECT_TRUE(object.messages.empty());  // WM_INITDIALOG went by unbound
    EXPECT_EQ(object.window, dialog);
    EXPECT_EQ(object.isDialog, 1);
    EXPECT_EQ(object.previousProc, nullptr);
    // A dialog's own procedure sits in DWL_DLGPROC, not in GWL_WNDPROC. Finding sharedWindowProc
    // here while previousProc is null shows that attach had nothing to replace.
    EXPECT_EQ(GetWindowLongA(dialog, DWL_DLGPROC), sharedProcValue());
    EXPECT_EQ(GetPropA(dialog, "CPP_CLASS"), &object);

    SendMessageA(dialog, PROBE, 0, 0);
    EXPECT_TRUE(object.saw(PROBE));

    // Detached first, so that the messages DestroyWindow sends no longer go to the object.
    object.detach();
    DestroyWindow(dialog);
}

TEST(WindowObject, ADialogCarryingItsObjectIsBoundByItsInitialisation) {
    // Declared before the dialog exists and alive until after DestroyWindow, since the window's
    // property holds its address in between.
    RecordingObject object;
    HWND dialog = createDialog(reinterpret_cast<LPARAM>(&object));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(object.window, dialog);
    EXPECT_EQ(object.isDialog, 1);
    EXPECT_EQ(object.previousProc, nullptr);
    ASSERT_FALSE(object.messages.empty());
    // Being first in the list shows that the binding happens within WM_INITDIALOG itself: whatever
    // the dialog got earlier found no object.
    EXPECT_EQ(object.messages.front(), static_cast<UINT>(WM_INITDIALOG));

    // WM_DESTROY still reaches the object; after it the object is unbound.
    DestroyWindow(dialog);
    EXPECT_TRUE(object.saw(WM_DESTROY));
    // WM_NCDESTROY follows WM_DESTROY as a window's last message, so its absence proves that the
    // object was let go in between.
    EXPECT_FALSE(object.saw(WM_NCDESTROY));
}

TEST(WindowObject, AttachSubclassesAnOrdinaryWindowAndDetachRestoresIt) {
    HWND window = createPlainWindow();
    ASSERT_NE(window, nullptr);
    // Read before attach, as the reference for both previousProc and the restored procedure. The A
    // form matches the class registered with RegisterClassA; the W form could return a handle in
    // place of the address.
    const LONG original = GetWindowLongA(window, GWL_WNDPROC);

    RecordingObject object;
    ASSERT_TRUE(object.attach(window));
    EXPECT_EQ(object.isDialog, 0);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), sharedProcValue());
    EXPECT_EQ(reinterpret_cast<LONG>(object.previousProc), original);

    // Through the object to the replaced procedure and back.
    plainMessages.clear();
    EXPECT_EQ(SendMessageA(window, PROBE, 0, 0), PLAIN_ANSWER);
    EXPECT_TRUE(object.saw(PROBE));
    // Comparing the whole list shows that the object forwarded the message exactly once.
    EXPECT_EQ(plainMessages, std::vector<UINT>{PROBE});

    ASSERT_TRUE(object.detach());
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), original);
    EXPECT_EQ(GetPropA(window, "CPP_CLASS"), nullptr);
    EXPECT_EQ(object.window, window);  // the fields stay

    // The restored procedure gets the messages again, the object none.
    object.messages.clear();
    plainMessages.clear();
    EXPECT_EQ(SendMessageA(window, PROBE, 0, 0), PLAIN_ANSWER);
    EXPECT_TRUE(object.messages.empty());
    EXPECT_EQ(plainMessages, std::vector<UINT>{PROBE});
    DestroyWindow(window);
}

TEST(WindowObject, AfterDetachADialogsMessagesGetTheFallback) {
    HWND dialog = createDialog(0);
    ASSERT_NE(dialog, nullptr);
    RecordingObject object;
    object.attach(dialog);
    SendMessageA(dialog, PROBE, 0, 0);
    ASSERT_TRUE(object.saw(PROBE));

    object.detach();
    // Emptied after detach, so that the check below covers only what is sent from here on.
    object.messages.clear();
    // The dialog keeps sharedWindowProc, which now finds no object.
    EXPECT_EQ(GetWindowLongA(dialog, DWL_DLGPROC), sharedProcValue());
    EXPECT_EQ(GetPropA(dialog, "CPP_CLASS"), nullptr);
    SendMessageA(dialog, PROBE, 0, 0);
    // A dialog procedure that answers 0 leaves the message to the dialog manager, which then sets
    // the title. A nonzero answer would have kept the old one.
    SendMessageA(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still answered"));
    EXPECT_TRUE(object.messages.empty());
    char title[32] = {};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "still answered");  // the dialog manager's default
    DestroyWindow(dialog);
}

TEST(WindowObject, AWindowOfTheSharedClassIsBoundFromItsCreationParameter) {
    registerClass("TonvaleTestShared", sharedWindowProc);
    RecordingObject object;
    // The last argument reaches the window procedure as lpCreateParams of the CREATESTRUCT that
    // comes with WM_NCCREATE, which is where the binding finds the object.
    HWND window = CreateWindowExA(0, "TonvaleTestShared", "shared", WS_OVERLAPPED, 0, 0, 50, 50,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), &object);
    // A zero answer to WM_NCCREATE would make CreateWindowExA return null, so this also shows that
    // the newly bound object let the creation go on.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object.window, window);
    EXPECT_EQ(object.isDialog, 0);
    EXPECT_EQ(object.previousProc, nullptr);  // the class already has sharedWindowProc
    EXPECT_EQ(GetPropA(window, "CPP_CLASS"), &object);
    ASSERT_FALSE(object.messages.empty());
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) go by unbound.
    EXPECT_EQ(object.messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_TRUE(object.saw(WM_CREATE));

    DestroyWindow(window);
    EXPECT_TRUE(object.saw(WM_DESTROY));
    // As with the dialog, the binding ends with WM_DESTROY, here for a window whose class
    // procedure is sharedWindowProc itself.
    EXPECT_FALSE(object.saw(WM_NCDESTROY));
}

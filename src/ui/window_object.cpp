/*
 * Routes window messages to C++ objects through a window property. attach stores the object's
 * address and puts sharedWindowProc in the procedure slot; from then on each message looks the
 * object up and calls its handleMessage. detach undoes both, after which the window gets the
 * default answers.
 */
#include "ui/window_object.h"

namespace {

// The property that holds the bound object's address.
const char BINDING_PROPERTY[] = "CPP_CLASS";

// The procedure slot: the dialog procedure for dialogs, else the window
// procedure.
int procedureSlot(int32_t isDialog) { return isDialog ? DWL_DLGPROC : GWL_WNDPROC; }

bool hasDialogProc(HWND window) { return GetWindowLongA(window, DWL_DLGPROC) != 0; }

// What an unbound window answers.
LRESULT fallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // From a dialog procedure, 0 leaves the message to the dialog manager.
    if (hasDialogProc(window)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The object a creation message carries, or null.
WindowObject* creationObject(UINT message, LPARAM lParam) {
    // The message is checked first because lParam holds these pointers only in creation messages.
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
        return static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    case WM_INITDIALOG:
        return reinterpret_cast<WindowObject*>(lParam);
    default:
        return nullptr;
    }
}

}  // namespace

WindowObject::WindowObject() : window(nullptr), previousProc(nullptr), isDialog(0) {}

bool WindowObject::attach(HWND handle) {
    if (!handle) return false;
    window = handle;
    isDialog = hasDialogProc(handle) ? 1 : 0;
    SetPropA(handle, BINDING_PROPERTY, this);
    const int slot = procedureSlot(isDialog);
    const LONG shared = reinterpret_cast<LONG>(sharedWindowProc);
    // If the shared procedure is already in place, previousProc stays null; storing it would make
    // the base handleMessage call back into sharedWindowProc without end.
    if (GetWindowLongA(handle, slot) != shared)
        previousProc = reinterpret_cast<WNDPROC>(SetWindowLongA(handle, slot, shared));
    return true;
}

bool WindowObject::detach() {
    if (!window) return false;
    if (previousProc)
        SetWindowLongA(window, procedureSlot(isDialog), reinterpret_cast<LONG>(previousProc));
    RemovePropA(window, BINDING_PROPERTY);
    return true;
}

LRESULT WindowObject::handleMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (previousProc) return CallWindowProcA(previousProc, handle, message, wParam, lParam);
    if (isDialog) return 0;
    return DefWindowProcA(handle, message, wParam, lParam);
}

LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* object = static_cast<WindowObject*>(GetPropA(window, BINDING_PROPERTY));
    if (!object) {
        object = creationObject(message, lParam);
        if (!object) return fallback(window, message, wParam, lParam);
        object->attach(window);
    }
    // handleMessage may delete the object, as closing the preview does, so the result is kept in a
    // local and the object is touched again only for WM_DESTROY. A handler must therefore not
    // delete its object during that message.
    const LRESULT result = object->handleMessage(window, message, wParam, lParam);
    // The window is going away: nothing after this message may reach the
    // object.
    if (message == WM_DESTROY) object->detach();
    return result;
}

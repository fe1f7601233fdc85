// Binds a program object to a window or dialog: the object's address is a
// window property, and sharedWindowProc, the one procedure for all bound
// windows, finds the object through it and hands it the message.
#pragma once

#include <windows.h>

#include <cstdint>

// Window procedure and dialog procedure at once. Binds the object passed at
// creation (WM_NCCREATE, WM_CREATE: lpCreateParams; WM_INITDIALOG: lParam),
// calls its handleMessage, and unbinds it after WM_DESTROY. Windows with no
// object get the default: 0 for a dialog, DefWindowProcA otherwise.
LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The same function typed as a dialog procedure, for CreateDialogParamA.
inline DLGPROC sharedDialogProc() { return reinterpret_cast<DLGPROC>(sharedWindowProc); }

class WindowObject {
public:
    WindowObject();
    // Deliberately no virtual destructor, and destruction does nothing: the
    // owner calls detach() before the window or the object goes away, and
    // deletes the object through its own type.

    // Binds the object to handle and, unless sharedWindowProc is already in
    // the window's procedure slot, subclasses the window with it. False for
    // a null handle.
    bool attach(HWND handle);
    // Puts back the procedure that attach replaced and removes the property.
    // The fields stay as they are. False when never attached.
    bool detach();

    // Called for every message of the bound window. The base passes it on
    // to the replaced procedure, else answers as an unbound window would.
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window;          // the bound window; null until attach
    WNDPROC previousProc; // the procedure attach replaced; null if none
    int32_t isDialog;     // 1 when the window has a dialog procedure
};

#include "ui/main_dialog.h"

#include "common/error_reporter.h"
#include "common/result_codes.h"
#include "editor/editor.h"
#include "resource.h"
#include "ui/preview_window.h"

namespace {

// Shows a failed command's code; RC_DONE and RC_CANCELLED stay silent.
void reportFailure(int code) {
    if (code != RC_DONE && code != RC_CANCELLED) editor.reporter->report(editor.mainDialog, code);
}

// Called when the dialog is created. TRUE: the platform focuses the first
// tab stop, IDC_BROWSE.
INT_PTR onInitDialog(HWND dialog) {
    editor.init(dialog);
    return TRUE;
}

// Called for the Exit button, the close box and the system menu's Close.
INT_PTR onClose() {
    editor.close();
    return TRUE;
}

// Called for IDOK (Enter away from the push buttons), the update button and
// the check box.
INT_PTR onApply() {
    editor.apply();
    editor.refreshLabels();
    return TRUE;
}

// Called for the Browse button.
INT_PTR onBrowse() {
    reportFailure(editor.browse());
    return TRUE;
}

// Called for the Save button.
INT_PTR onSave() {
    reportFailure(editor.save());
    return TRUE;
}

// Called for the Exit button: closes as the close box does.
INT_PTR onExit() {
    SendMessageA(editor.mainDialog, WM_CLOSE, 0, 0);
    return TRUE;
}

// Called when a slider moves: only the numbers change.
INT_PTR onSliderMoved() {
    editor.refreshLabels();
    return TRUE;
}

// Called when the user has closed the preview window.
INT_PTR onPreviewClosed() {
    editor.previewClosed();
    return TRUE;
}

// The focused push button's ID, or 0; its dialog code, not its class, tells
// it from the check box.
int focusedPushButton(HWND dialog) {
    HWND focus = GetFocus();
    if (focus == nullptr || GetParent(focus) != dialog) return 0;
    const LRESULT code = SendMessageA(focus, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? GetDlgCtrlID(focus) : 0;
}

// Wine sends Enter on a push button that Tab did not focus as IDOK: press it.
WORD commandOf(HWND dialog, WORD id) {
    const int button = id == IDOK ? focusedPushButton(dialog) : 0;
    return button != 0 ? static_cast<WORD>(button) : id;
}

// Only the control or command ID counts; the notification code is ignored.
// IDCANCEL (Escape) and every other ID do nothing.
INT_PTR onCommand(WORD id) {
    switch (id) {
    case IDOK: return onApply();
    case IDC_UPDATE: return onApply();
    case IDC_HSV_ENABLE: return onApply();
    case IDC_BROWSE: return onBrowse();
    case IDC_SAVE: return onSave();
    case IDC_EXIT: return onExit();
    default: return TRUE;
    }
}

}  // namespace

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return onInitDialog(dialog);
    case WM_CLOSE: return onClose();
    case WM_COMMAND: return onCommand(commandOf(dialog, LOWORD(wParam)));
    case WM_HSCROLL: return onSliderMoved();
    case WM_PREVIEW_CLOSED: return onPreviewClosed();
    default: return FALSE;
    }
}

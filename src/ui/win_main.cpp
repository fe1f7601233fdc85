// The program's entry: runs the modal main dialog and returns when it ends.
#include <windows.h>
#include <commctrl.h>

#include "editor/editor.h"
#include "resource.h"
#include "ui/main_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    editor.instance = instance;
    // The main dialog's sliders are trackbars, a class that Windows registers
    // only on request; without it the dialog could not be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // If the dialog cannot be created, nothing is shown and the program ends.
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, mainDialogProc, 0);
    return 0;
}

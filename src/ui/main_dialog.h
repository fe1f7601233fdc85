// The procedure of the main dialog IDD_MAIN: maps its messages to the
// commands of the process-wide Editor and reports failed commands.
#pragma once

#include <windows.h>

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

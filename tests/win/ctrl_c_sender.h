// Ctrl+C for a console program, as a user presses it in its console, sent
// by a helper process: the test program started again with --send-ctrl-c
// PID; its main calls sendCtrlCIfAsked first.
//
// GenerateConsoleCtrlEvent reaches the processes of the sender's own
// console only, so the sender leaves its console and joins the target's.
// A helper does that so that the test program keeps its console (the
// terminal it may run in). As long as the sender stays on the target's
// console, that console lives on, and under Wine the target's output pipe
// does not end when the target exits: the helper leaves it by exiting.
//
// Wine (8.0) sends Ctrl+C only: it refuses CTRL_BREAK_EVENT (error 6), and
// closing a console window that has none could not be done; the tool takes
// Ctrl+Break and the console's closing in the same handler as Ctrl+C.
#pragma once

#include <windows.h>

enum CtrlCSent { CTRL_C_SENT, CTRL_C_NO_CONSOLE, CTRL_C_REFUSED, CTRL_C_NO_HELPER };

// Sends Ctrl+C to the console of the process processId, and so to every
// process on it, and returns once it is sent (not handled).
CtrlCSent sendCtrlC(DWORD processId);

// In the helper (arguments --send-ctrl-c PID): ignores Ctrl+C itself, joins
// the console of PID and sends it; returns the CtrlCSent as its exit code.
// Returns -1 at once when the arguments are not the helper's.
int sendCtrlCIfAsked(int argc, char** argv);

// How the batch tool ends when it is told to stop: on SIGINT, SIGTERM or
// SIGHUP (on Windows Ctrl+C, Ctrl+Break, the console window closed, log-off
// or shut-down) it removes the temporary files it holds under a name
// (pending_temporaries.h) and ends at once, as killed by that signal, so
// that the parent sees the signal and shells say 130, 143 or 129; on
// Windows its exit code is 130. Outputs already in place stay, and a rename
// under way completes first: both hold the same lock. Nothing more is said:
// no failures, no summary line. A signal ignored when the tool starts (as
// nohup leaves SIGHUP) stays ignored.
//
// Outside Windows a thread of its own waits for the signals, which every
// other thread keeps blocked, so a worker blocked in a write (a FIFO whose
// reader stalled) does not hold the end up. SIGPIPE is ignored: a write into
// a FIFO whose reader left fails, and that output is named.
#pragma once

// The exit code of the Windows tool when it is stopped (128 + SIGINT).
const int EXIT_STOPPED = 130;

// Call before any other thread starts.
void catchStopSignals();

// Turns a result code into its fixed Japanese message (code page 932 bytes)
// and shows it to the user. Stateless; the program has one instance,
// errorReporter, constructed by static initialisation.
#pragma once

// The platform's window handle, declared as windows.h declares it, so that
// this header stays free of platform headers.
struct HWND__;

class ErrorReporter {
public:
    enum { MESSAGE_BYTES = 256 };

    // Copies the message for code into out (MESSAGE_BYTES bytes), filling the
    // rest of the buffer with zero bytes.
    void messageFor(int code, char* out) const;

    // Windows only (error_reporter_win32.cpp): shows the message for code in
    // a modal box over owner, caption "Error", and returns when the user
    // dismisses it.
    void report(HWND__* owner, int code) const;
};

extern ErrorReporter errorReporter;

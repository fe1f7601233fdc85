#include "cli/stop_signals.h"

#include "common/pending_temporaries.h"

#ifdef _WIN32

#include <windows.h>

namespace {

BOOL WINAPI stopOnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        removeEveryPendingTemporary();
        // At once: ExitProcess would run the runtime's exit code while the
        // workers, stopped wherever they were, may hold its locks.
        TerminateProcess(GetCurrentProcess(), EXIT_STOPPED);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(stopOnConsoleEvent, TRUE); }

#else

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "cli/worker_thread.h"

namespace {

const int STOP_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};

sigset_t caught;
WorkerThread waiter;

// Takes the default action back and raises the signal again, so that the
// process ends as killed by it.
void endAsKilledBy(int signal) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void waitForStop(void*) {
    int signal = 0;
    while (sigwait(&caught, &signal) != 0) {
    }
    removeEveryPendingTemporary();
    endAsKilledBy(signal);
}

bool isIgnored(int signal) {
    struct sigaction now;
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

void catchStopSignals() {
    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&caught);
    for (int stop : STOP_SIGNALS)
        if (!isIgnored(stop)) sigaddset(&caught, stop);
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    // Without the waiter, the signals keep their default action.
    if (!waiter.start(waitForStop, nullptr)) pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

#endif

// A thread of the batch tool, in place of std::thread: starting one never
// throws (it says false when the system gives no thread), and a thread
// that was joined holds nothing of the process's address space. glibc keeps
// the stacks of ended std::threads in a cache of up to 40 MiB, which under
// an address-space limit starves the files tried again alone after a
// crowded round; outside Windows this class maps each thread's stack itself
// and unmaps it on join. Windows frees a thread's stack when the thread
// ends, and there the thread gets the system's default stack.
//
//   WorkerThread thread;
//   if (thread.start(function, argument)) ...;
//   thread.join();  // also when start failed
#pragma once

#include <pthread.h>

#include <cstddef>

class WorkerThread {
public:
    // Each thread's stack where the class maps it: many times what the
    // deepest of the batch tool's threads was seen to use, glibc's own
    // record of the thread included (docs/performance.md, "Worker thread
    // stacks").
    static const size_t STACK_BYTES = 256u << 10;

    WorkerThread();

    // Runs function(argument) on a new thread. False, with nothing started,
    // when the system gives no thread or no memory for its stack. The
    // object must stay where it is until join.
    bool start(void (*function)(void*), void* argument);
    // Waits for the thread to end and frees its stack. Does nothing when no
    // thread runs; safe more than once.
    void join();

private:
    static void* run(void* self);

    void (*function)(void*);
    void* argument;
    pthread_t thread;
    void* stack;  // the mapping, guard page included; null where the system gives the stack
    bool running;
};

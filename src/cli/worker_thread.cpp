#include "cli/worker_thread.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// The system's default stack, which Windows frees with the thread.
bool giveStack(pthread_attr_t*, void** mapping) {
    *mapping = nullptr;
    return true;
}

void freeStack(void*) {}

#else

size_t guardBytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096;
}

#ifdef MAP_STACK
const int STACK_MAPPING = MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK;
#else
const int STACK_MAPPING = MAP_PRIVATE | MAP_ANONYMOUS;
#endif

// Maps STACK_BYTES above a guard page, which turns an overflow into a fault,
// and has attr give them to the thread. glibc neither caches nor frees a
// stack it was given.
bool giveStack(pthread_attr_t* attr, void** mapping) {
    const size_t guard = guardBytes();
    void* block = mmap(nullptr, guard + WorkerThread::STACK_BYTES, PROT_READ | PROT_WRITE, STACK_MAPPING, -1, 0);
    if (block == MAP_FAILED) return false;
    *mapping = block;
    return mprotect(block, guard, PROT_NONE) == 0 &&
           pthread_attr_setstack(attr, static_cast<char*>(block) + guard, WorkerThread::STACK_BYTES) == 0;
}

void freeStack(void* mapping) {
    if (mapping) munmap(mapping, guardBytes() + WorkerThread::STACK_BYTES);
}

#endif

}  // namespace

WorkerThread::WorkerThread() : function(nullptr), argument(nullptr), thread(), stack(nullptr), running(false) {}

void* WorkerThread::run(void* self) {
    WorkerThread* worker = static_cast<WorkerThread*>(self);
    worker->function(worker->argument);
    return nullptr;
}

bool WorkerThread::start(void (*newFunction)(void*), void* newArgument) {
    join();
    function = newFunction;
    argument = newArgument;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    running = giveStack(&attr, &stack) && pthread_create(&thread, &attr, run, this) == 0;
    pthread_attr_destroy(&attr);
    if (!running) {
        freeStack(stack);
        stack = nullptr;
    }
    return running;
}

void WorkerThread::join() {
    if (running) pthread_join(thread, nullptr);
    running = false;
    // The thread has left its stack once pthread_join returns.
    freeStack(stack);
    stack = nullptr;
}

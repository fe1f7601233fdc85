/*
 * Keeps a doubly linked list, newest first, of nodes that the callers own, so a node must be
 * dropped before its memory goes.
 */
#include "common/pending_temporaries.h"

#include "common/os_output.h"

namespace {

PendingTemporary* first = nullptr;

}  // namespace

std::mutex& pendingTemporariesLock() {
    static std::mutex lock;
    return lock;
}

void addPendingTemporary(PendingTemporary* temporary) {
    temporary->previous = nullptr;
    temporary->next = first;
    if (first) first->previous = temporary;
    first = temporary;
}

// Dropping a node already out of the list, its links null, changes nothing.
void dropPendingTemporary(PendingTemporary* temporary) {
    if (temporary->previous) temporary->previous->next = temporary->next;
    if (temporary->next) temporary->next->previous = temporary->previous;
    if (first == temporary) first = temporary->next;
    temporary->previous = temporary->next = nullptr;
}

void removeEveryPendingTemporary() {
    // The mutex is not recursive: a thread that holds it must not call this.
    pendingTemporariesLock().lock();
    for (PendingTemporary* temporary = first; temporary; temporary = temporary->next) removeFile(temporary->path);
}

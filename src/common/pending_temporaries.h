// The temporary files this process holds under a name, so that a process
// told to stop (the batch tool's signals and console events) can remove
// them before it ends. A ReplacingFile adds its temporary while it bears a
// name, and drops it once it is renamed or removed.
#pragma once

#include <mutex>

#include "common/path_bytes.h"

struct PendingTemporary {
    char path[PATH_BYTES];
    PendingTemporary* previous;
    PendingTemporary* next;
};

// Held by every step that makes, renames or removes a pending temporary, so
// that removeEveryPendingTemporary finds each one either before or after it.
std::mutex& pendingTemporariesLock();
// Both under the lock.
void addPendingTemporary(PendingTemporary* temporary);
void dropPendingTemporary(PendingTemporary* temporary);
// Removes the file of every pending temporary and keeps the lock: after it
// no temporary is made, named or renamed. For a process that ends next.
void removeEveryPendingTemporary();

#include "cli/band_slots.h"

#include <new>

#include "common/os.h"

BandSlots::BandSlots() : slots(nullptr), count(0), chunk(nullptr) {}

bool BandSlots::allocate(const BandPlan& plan) {
    release();
    slots = new (std::nothrow) Slot[plan.slots];
    if (!slots) return false;
    count = plan.slots;
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        slots[i].pixels = allocZeroed(plan.pixelBytes);
        if (plan.sourceBytes) slots[i].source = allocZeroed(plan.sourceBytes);
        ok = ok && slots[i].pixels && (slots[i].source || !plan.sourceBytes);
    }
    if (plan.chunkBytes) {
        chunk = allocZeroed(plan.chunkBytes);
        ok = ok && chunk;
    }
    return ok;
}

void BandSlots::release() {
    for (uint32_t i = 0; i < count; ++i) {
        freeBlock(slots[i].source);
        freeBlock(slots[i].pixels);
    }
    delete[] slots;
    slots = nullptr;
    count = 0;
    freeBlock(chunk);
    chunk = nullptr;
}

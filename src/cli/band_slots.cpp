/*
 * Gets and frees the memory that a picture's bands in flight work in, sized by the plan. allocate
 * calls release before anything else, then fills the slots one by one. A buffer that cannot be had
 * only turns the result false, and release then gives back the rest.
 */
#include "cli/band_slots.h"

#include <new>

#include "common/os.h"
#include "png/png_pieces.h"

namespace {

// A slot's buffers of a PNG output in pieces; false when any is not had.
bool allocatePieces(const BandPlan& plan, Slot& slot) {
    slot.filtered = allocZeroed(plan.filteredBytes);
    slot.compressed = allocZeroed(plan.compressedBytes);
    // Two values a piece: a band of 3 pieces takes 6 values, 24 bytes.
    slot.pieceFacts = reinterpret_cast<uint32_t*>(allocZeroed(2 * plan.bandPieces * sizeof(uint32_t)));
    slot.rowBefore = allocZeroed(plan.filteredRow);
    slot.dictionary = allocZeroed(PNG_DICTIONARY_BYTES);
    return slot.filtered && slot.compressed && slot.pieceFacts && slot.rowBefore && slot.dictionary;
}

void releasePieces(Slot& slot) {
    freeBlock(slot.filtered);
    freeBlock(slot.compressed);
    freeBlock(slot.pieceFacts);
    freeBlock(slot.rowBefore);
    freeBlock(slot.dictionary);
}

}  // namespace

BandSlots::BandSlots() : slots(nullptr), count(0), chunk(nullptr) {}

bool BandSlots::allocate(const BandPlan& plan) {
    release();
    slots = new (std::nothrow) Slot[plan.slots];
    if (!slots) return false;
    // Set before any buffer is asked for, so that release visits every slot even when a later
    // block fails.
    count = plan.slots;
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        slots[i].pixels = allocZeroed(plan.pixelBytes);
        if (plan.sourceBytes) slots[i].source = allocZeroed(plan.sourceBytes);
        ok = ok && slots[i].pixels && (slots[i].source || !plan.sourceBytes);
        if (plan.pieceRows) ok = allocatePieces(plan, slots[i]) && ok;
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
        releasePieces(slots[i]);
    }
    delete[] slots;
    slots = nullptr;
    // With no slots counted, a second release has nothing to walk through.
    count = 0;
    freeBlock(chunk);
    chunk = nullptr;
}

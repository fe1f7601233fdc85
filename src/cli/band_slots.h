// The buffers of one picture's bands in flight, as a plan asks for them:
// each slot's file rows and 24-bit rows, and the one chunk of an RLE8
// stream. The slots' other fields are the pipeline's record of where each
// band stands (band_pipeline.h).
//
//   BandSlots slots;
//   if (!slots.allocate(plan)) ...;  // still release
//   Slot& slot = slots.of(band);
//   slots.release();
#pragma once

#include <cstdint>

#include "cli/band_plan.h"

// A band's way through the pipeline: the reader fills a free slot, a
// conversion thread takes it, the writer writes it and frees it.
enum SlotState { SLOT_FREE, SLOT_READ, SLOT_CONVERTING, SLOT_CONVERTED };

struct Slot {
    uint8_t* source = nullptr;  // the band's file rows (BAND_READ_ROWS)
    uint8_t* pixels = nullptr;  // the band's 24-bit rows
    uint32_t sourceOffset = 0;
    uint32_t sourceBytes = 0;
    int32_t band = -1;
    SlotState state = SLOT_FREE;
};

class BandSlots {
public:
    BandSlots();
    BandSlots(const BandSlots&) = delete;
    BandSlots& operator=(const BandSlots&) = delete;

    // Frees any previous buffers and allocates plan.slots slots with their
    // buffers, and the chunk when the plan reads RLE8, all zero-filled and
    // every slot free. False when any block cannot be had; what was had
    // stays until release.
    bool allocate(const BandPlan& plan);
    // Frees every buffer and the slots. Safe when nothing is allocated and
    // more than once.
    void release();

    // The slot that band takes: bands follow one another round the slots.
    Slot& of(int32_t band) { return slots[static_cast<uint32_t>(band) % count]; }

    Slot* slots;     // owned; count slots
    uint32_t count;
    uint8_t* chunk;  // owned; BAND_READ_RLE8: the stream's bytes at hand, else null
};

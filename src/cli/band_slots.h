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

// How far a converting band of a PNG output in pieces has come: the band
// after it takes its last row once its rows are final, and the end of its
// filtered data, as dictionary, once filtered.
enum PieceStage { PIECES_CONVERTING, PIECES_ROWS_FINAL, PIECES_FILTERED };

struct Slot {
    uint8_t* source = nullptr;  // the band's file rows (BAND_READ_ROWS)
    uint8_t* pixels = nullptr;  // the band's 24-bit rows
    uint32_t sourceOffset = 0;
    uint32_t sourceBytes = 0;
    int32_t band = -1;
    SlotState state = SLOT_FREE;
    // A PNG output in pieces (BandPlan::pieceRows): the band's filtered
    // rows, its pieces compressed end to end, their sizes and then their
    // Adler-32s (bandPieces each), the output's row above the band, and the
    // end of the data before it.
    uint8_t* filtered = nullptr;
    uint8_t* compressed = nullptr;
    uint32_t* pieceFacts = nullptr;
    uint8_t* rowBefore = nullptr;
    uint8_t* dictionary = nullptr;
    uint32_t dictionaryBytes = 0;
    // Shared under the pipeline's lock, as state and band are: how far the
    // band has come, and whether the band after it took what it needs of
    // it (until then the reader leaves the slot to it).
    PieceStage stage = PIECES_CONVERTING;
    bool tailTaken = false;
};

class BandSlots {
public:
    BandSlots();
    BandSlots(const BandSlots&) = delete;
    BandSlots& operator=(const BandSlots&) = delete;

    // Frees any previous buffers and allocates plan.slots slots with their
    // buffers (those of pieces when the plan has them), and the chunk when
    // the plan reads RLE8, all zero-filled and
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

#include "colour/row_pass.h"

#include "colour/row_pass_table.h"

namespace {

bool processorRuns(InstructionSet set) {
#if defined(TONVALE_AVX2_ROW_PASSES)
    // Also checks that the system saves the AVX registers.
    if (set == INSTRUCTION_SET_AVX2) return __builtin_cpu_supports("avx2");
#else
    if (set == INSTRUCTION_SET_AVX2) return false;
#endif
    return true;
}

const RowPassTable* tableOf(InstructionSet set) {
#if defined(TONVALE_AVX2_ROW_PASSES)
    if (set == INSTRUCTION_SET_AVX2) return &AVX2_ROW_PASSES;
#endif
    return &SSE2_ROW_PASSES;
}

// The passes in use, chosen at the first call (thread-safe as a
// function-local static).
const RowPassTable*& chosenTable() {
    static const RowPassTable* chosen =
        tableOf(processorRuns(INSTRUCTION_SET_AVX2) ? INSTRUCTION_SET_AVX2 : INSTRUCTION_SET_SSE2);
    return chosen;
}

}  // namespace

void rgbRowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out) {
    chosenTable()->toHsv(bgr, count, out);
}

void hsvRowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr) {
    chosenTable()->toRgb(records, count, bgr);
}

void shiftHsvRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                      HsvPixel* adjusted, uint8_t* bgr) {
    chosenTable()->shiftToRgb(records, count, shift, adjusted, bgr);
}

bool useRowPassInstructionSet(InstructionSet set) {
    if (!processorRuns(set)) return false;
    chosenTable() = tableOf(set);
    return true;
}

#include "colour/row_pass.h"

#include "colour/row_pass_table.h"

namespace {

struct BuiltPasses {
    InstructionSet set;
    const RowPassTable* passes;
};

// The passes this build has, widest first: the first the processor runs is
// the one chosen.
const BuiltPasses BUILT[] = {
#if defined(TONVALE_AVX2_ROW_PASSES)
    {INSTRUCTION_SET_AVX2, &AVX2_ROW_PASSES},
#endif
#if defined(TONVALE_SSE2_ROW_PASSES)
    {INSTRUCTION_SET_SSE2, &SSE2_ROW_PASSES},
#endif
    {INSTRUCTION_SET_SCALAR, &SCALAR_ROW_PASSES},
};

bool processorRuns(InstructionSet set) {
#if defined(TONVALE_AVX2_ROW_PASSES)
    // Also checks that the system saves the AVX registers.
    if (set == INSTRUCTION_SET_AVX2) return __builtin_cpu_supports("avx2");
#endif
    // SSE2 is part of the target the build is compiled for; scalar code
    // runs everywhere.
    (void)set;
    return true;
}

// The passes of set, or null when the build has none for it or the
// processor does not run them.
const RowPassTable* runnablePasses(InstructionSet set) {
    for (const BuiltPasses& built : BUILT)
        if (built.set == set) return processorRuns(set) ? built.passes : nullptr;
    return nullptr;
}

const RowPassTable* widestRunnablePasses() {
    for (const BuiltPasses& built : BUILT)
        if (processorRuns(built.set)) return built.passes;
    return &SCALAR_ROW_PASSES;
}

// The passes in use, chosen at the first call (thread-safe as a
// function-local static).
const RowPassTable*& chosenTable() {
    static const RowPassTable* chosen = widestRunnablePasses();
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

void shiftPixelRow(uint8_t* bgr, uint32_t count, const HsvShift& shift) {
    chosenTable()->shiftPixels(bgr, count, shift);
}

void shiftPixelRowByTable(uint8_t* bgr, uint32_t count, const RgbShiftTable& table) {
    chosenTable()->shiftPixelsByTable(bgr, count, table);
}

bool useRowPassInstructionSet(InstructionSet set) {
    const RowPassTable* passes = runnablePasses(set);
    if (!passes) return false;
    chosenTable() = passes;
    return true;
}

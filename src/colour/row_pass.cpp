#include "colour/row_pass.h"

#include "colour/row_pass_table.h"

namespace {

bool processorRuns(RowPassWidth width) {
#if defined(TONVALE_AVX2_ROW_PASSES)
    // Also checks that the system saves the AVX registers.
    if (width == ROW_PASS_AVX2) return __builtin_cpu_supports("avx2");
#else
    if (width == ROW_PASS_AVX2) return false;
#endif
    return true;
}

const RowPassTable* tableOf(RowPassWidth width) {
#if defined(TONVALE_AVX2_ROW_PASSES)
    if (width == ROW_PASS_AVX2) return &AVX2_ROW_PASSES;
#endif
    return &SSE2_ROW_PASSES;
}

struct Choice {
    RowPassWidth width;
    const RowPassTable* table;
};

// Made at the first call (thread-safe as a function-local static).
Choice& choice() {
    static Choice chosen = [] {
        const RowPassWidth widest = processorRuns(ROW_PASS_AVX2) ? ROW_PASS_AVX2 : ROW_PASS_SSE2;
        return Choice{widest, tableOf(widest)};
    }();
    return chosen;
}

}  // namespace

void rgbRowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out) {
    choice().table->toHsv(bgr, count, out);
}

void hsvRowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr) {
    choice().table->toRgb(records, count, bgr);
}

void shiftHsvRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                      HsvPixel* adjusted, uint8_t* bgr) {
    choice().table->shiftToRgb(records, count, shift, adjusted, bgr);
}

RowPassWidth rowPassWidth() { return choice().width; }

bool useRowPassWidth(RowPassWidth width) {
    if (!processorRuns(width)) return false;
    choice() = Choice{width, tableOf(width)};
    return true;
}

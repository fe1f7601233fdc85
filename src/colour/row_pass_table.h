// The row passes of one instruction set, as row_pass.cpp chooses among
// them. Defined by row_pass_sse2.cpp and row_pass_avx2.cpp.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"
#include "colour/hsv_shift.h"

struct RowPassTable {
    void (*toHsv)(const uint8_t* bgr, uint32_t count, HsvPixel* out);
    void (*toRgb)(const HsvPixel* records, uint32_t count, uint8_t* bgr);
    void (*shiftToRgb)(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                       HsvPixel* adjusted, uint8_t* bgr);
};

extern const RowPassTable SSE2_ROW_PASSES;
#if defined(__i386__) || defined(__x86_64__)
#define TONVALE_AVX2_ROW_PASSES 1
extern const RowPassTable AVX2_ROW_PASSES;
#endif

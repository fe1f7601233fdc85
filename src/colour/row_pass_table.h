// The row passes of one instruction set, as row_pass.cpp chooses among
// them. Defined by row_pass_scalar.cpp, row_pass_sse2.cpp and
// row_pass_avx2.cpp; the vector ones only where the compiler targets x86.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift_table.h"

struct RowPassTable {
    void (*toHsv)(const uint8_t* bgr, uint32_t count, HsvPixel* out);
    void (*toRgb)(const HsvPixel* records, uint32_t count, uint8_t* bgr);
    void (*shiftToRgb)(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                       HsvPixel* adjusted, uint8_t* bgr);
    void (*shiftPixels)(uint8_t* bgr, uint32_t count, const HsvShift& shift);
    void (*shiftPixelsByTable)(uint8_t* bgr, uint32_t count, const RgbShiftTable& table);
};

extern const RowPassTable SCALAR_ROW_PASSES;
// SSE2 is part of the target itself (always on x86-64; the i686 builds are
// compiled for it), so no run-time check is needed.
#if defined(__SSE2__)
#define TONVALE_SSE2_ROW_PASSES 1
extern const RowPassTable SSE2_ROW_PASSES;
#endif
// One file compiled for AVX2 on any x86 target (src/colour/CMakeLists.txt
// tests the same condition); chosen only where the processor runs it.
#if defined(__i386__) || defined(__x86_64__)
#define TONVALE_AVX2_ROW_PASSES 1
extern const RowPassTable AVX2_ROW_PASSES;
#endif

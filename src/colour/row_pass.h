// The engine's passes over a run of pixels or records, several at a time in
// vector registers. Every record and pixel is bit for bit what the
// per-pixel functions give (rgbToHsv; shiftRecord then hsvToRgb); the tests
// compare them over the whole colour cube, for every instruction set the
// processor runs. On x86, AVX2 where the processor has it, else SSE2, is
// chosen at the first call; elsewhere the scalar passes.
#pragma once

#include <cstdint>

#include "colour/hsv_pixel.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift_table.h"

// rgbToHsv for count pixels of three bytes each (blue, green, red); out gets
// count records in the same order.
void rgbRowToHsv(const uint8_t* bgr, uint32_t count, HsvPixel* out);

// Converts count records into count pixels of three bytes, as
// HsvBuffer::writeTo does for each.
void hsvRowToRgb(const HsvPixel* records, uint32_t count, uint8_t* bgr);

// Shifts each of count records as shiftRecord does (shift.hue 0..359),
// stores the shifted record in adjusted[k] when adjusted is not null, and
// converts it into pixel k of bgr. records and adjusted may be the same.
void shiftHsvRowToRgb(const HsvPixel* records, uint32_t count, const HsvShift& shift,
                      HsvPixel* adjusted, uint8_t* bgr);

// rgbToHsv, shiftRecord and hsvToRgb for each of count pixels of three
// bytes in place (shift.hue 0..359), with no records kept: the bytes
// rgbRowToHsv then shiftHsvRowToRgb would give.
void shiftPixelRow(uint8_t* bgr, uint32_t count, const HsvShift& shift);

// shiftPixelRow(bgr, count, table.shift), the same bytes, with the levels
// table of table (table.levels not null) in place of part of the numerics.
void shiftPixelRowByTable(uint8_t* bgr, uint32_t count, const RgbShiftTable& table);

// The instruction sets the passes are written for: SSE2 two pixels at a
// time, AVX2 four (both x86 only), and plain scalar code one at a time,
// which every processor runs.
enum InstructionSet { INSTRUCTION_SET_SSE2, INSTRUCTION_SET_AVX2, INSTRUCTION_SET_SCALAR };

// Makes the passes use set from now on, for the tests that compare the
// instruction sets. False, changing nothing, when the build has no passes
// for it or the processor does not run it. Not to be called while a pass
// runs on another thread.
bool useRowPassInstructionSet(InstructionSet set);

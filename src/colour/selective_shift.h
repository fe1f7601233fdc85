// The whole adjustment of one run of pixels in place (shiftRgbRow) for the
// pixels a selection picks; every other pixel is left byte for byte as it
// was. The picked pixels come out exactly as shiftRgbRow makes them, so a
// picture adjusted in part equals the fully adjusted one where picked and
// the input elsewhere.
//
// The run goes through in chunks of SELECTIVE_CHUNK pixels on the stack:
// the hues of a chunk by rgbRowToHsv when the selection has hue ranges;
// then, where few are picked, the picked pixels gathered, shifted together
// and put back, and where most are, the chunk shifted whole and the others
// put back from a copy. Memory stays bounded and rows of any width cost no
// allocation.
#pragma once

#include <cstdint>

#include "colour/pixel_selection.h"
#include "colour/rgb_shift_table.h"

const uint32_t SELECTIVE_CHUNK = 256;

// count pixels of three bytes (blue, green, red), with table set up for
// the picture and prepared from its selection (pixel_selection.h).
void shiftSelectedRgbRow(uint8_t* bgr, uint32_t count, const RgbShiftTable& table,
                         const PreparedSelection& prepared);

// All 16,777,216 colours in slices, for the tests that take the whole cube
// through the engine. A slice is a 24-bit picture of SLICE_WIDTH ×
// SLICE_HEIGHT pixels (a stride of 12,288 bytes, no padding) holding
// SLICE_COLOURS colours: colour k of slice n is n × SLICE_COLOURS + k (red
// in the high byte, blue in the low one), and it stands at place k of the
// walk of HsvBuffer's build and writeTo, so that record k of the slice's HSV
// buffer is colour k.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cube {

const int32_t SLICE_WIDTH = 4096;
const int32_t SLICE_HEIGHT = 16;
const uint32_t SLICE_COLOURS = SLICE_WIDTH * SLICE_HEIGHT;  // 65,536
const uint32_t SLICES = (1u << 24) / SLICE_COLOURS;

// Byte offset of pixel k of the walk in a slice. The walk starts at the top
// row of the picture, which is the last row of the bottom-up buffer.
size_t walkOffset(uint32_t k);

// Fills pixels (SLICE_COLOURS × 3 bytes) with the colours of slice n.
void fillSlice(uint32_t n, uint8_t* pixels);

}  // namespace cube

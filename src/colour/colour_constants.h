// The stored reciprocals of the colour numerics. Each is written as a
// hexadecimal floating literal, which names its exact bit pattern: results
// depend on these being the nearest doubles, not on how a compiler parses a
// decimal. colour_constants_test checks the bits.
#pragma once

namespace colour {

// 0.00392156862745098, nearest double to 1/255; bits 0x3F70101010101010.
constexpr double k255 = 0x1.0101010101010p-8;
// 0.016666666666666666, nearest double to 1/60; bits 0x3F91111111111111.
constexpr double k60 = 0x1.1111111111111p-6;
// 0.002777777777777778, nearest double to 1/360; bits 0x3F66C16C16C16C17.
constexpr double k360 = 0x1.6C16C16C16C17p-9;
// 0.01, one slider step of saturation or value; bits 0x3F847AE147AE147B.
constexpr double kShiftStep = 0x1.47AE147AE147Bp-7;

}  // namespace colour

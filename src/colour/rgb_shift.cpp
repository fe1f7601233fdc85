#include "colour/rgb_shift.h"

#include "colour/row_pass.h"

void shiftRgbRow(uint8_t* bgr, uint32_t count, const HsvShift& shift) { shiftPixelRow(bgr, count, shift); }

/*
 * Shifts a row in place through the levels table, or from table.shift alone when levels is null.
 */
#include "colour/rgb_shift.h"

#include "colour/row_pass.h"

void shiftRgbRow(uint8_t* bgr, uint32_t count, const RgbShiftTable& table) {
    if (table.levels)
        shiftPixelRowByTable(bgr, count, table);
    else
        shiftPixelRow(bgr, count, table.shift);
}

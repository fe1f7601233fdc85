// The pictures the end-to-end tests browse to, and the files that the
// program must save for them.
#pragma once

#include <cstdint>
#include <string>

#include "colour/adjustment.h"
#include "support/bmp_builder.h"

// Small pictures of every supported depth, with odd widths so that rows are
// padded: an 8-bit picture with a 256-entry colour table, a 16-bit 5-5-5
// one, a 24-bit and a 32-bit one, all of varied colours.
Bytes picture8(int32_t width, int32_t height);
Bytes picture16(int32_t width, int32_t height);
Bytes picture24(int32_t width, int32_t height);
Bytes picture32(int32_t width, int32_t height);
// The sample picture of the screenshots: a colourful gradient, the hue
// running from left to right and the colours fading to white at the top
// and to black at the bottom.
Bytes gradientPicture(int32_t width, int32_t height);

// The file that the program saves for the picture at input after an Apply
// with adjustment; empty if the picture does not load. Worked out one
// pixel at a time with the scalar colour functions (rgbToHsv, shiftRecord,
// hsvToRgb), not with the row passes that the program runs, so that the
// tests compare those passes with code they do not share.
Bytes expectedFile(const std::string& input, const Adjustment& adjustment);

// The cause of a PNG input's failure, in the words the batch tool prints
// after the file's name: "damaged PNG: CRC error", "16-bit PNG channels are
// not supported", ...
#pragma once

#include <string>

#include "png/png_codec.h"

// code is what opening or converting the PNG gave; facts what its header
// said (as far as it was read) and message libpng's words for damage.
std::string pngFailureCause(int code, const PngFacts& facts, const char* message);

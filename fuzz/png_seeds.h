// The PNG files of the fuzz corpus (make_corpus): the tests' table of small
// pictures of every kind and depth the batch tool reads and of those it
// refuses (support/png_kinds.h: grey, palette, grey+alpha, RGB, RGBA, with
// and without tRNS, interlaced ones, every chunk the tool copies and some
// it drops), and files that end after the data of their first rows, whose
// headers claim pictures at the tool's limits and beyond (the widest rows,
// the tallest pictures, the largest interlaced one it holds, the largest
// BMP it can write), all written through libpng (support/png_files.h).
// Many end with bytes behind IEND, where libpng reads nothing, from which
// fuzz_png_stream takes its settings.
#pragma once

#include <string>

// Writes them into folder as png-NAME.png; false, with a message, when one
// cannot be made.
bool writePngSeeds(const std::string& folder);

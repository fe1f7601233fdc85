// The PNG files of the fuzz corpus (make_corpus), written through libpng
// (png_seed_writer.h): a small picture of every kind and depth the batch
// tool reads and of those it refuses (16 bits), with and without tRNS,
// interlaced ones, pictures carrying every ancillary chunk the tool copies,
// and files cut after their first rows whose headers claim pictures at the
// tool's limits and beyond (the widest rows, the tallest pictures, the
// largest interlaced one it holds, the largest BMP it can write). Most end
// with the bytes fuzz_png_stream takes its settings from, behind IEND,
// where libpng reads nothing.
#pragma once

#include <string>

// Writes them into folder; false, with a message, when one cannot be made.
bool writePngSeeds(const std::string& folder);

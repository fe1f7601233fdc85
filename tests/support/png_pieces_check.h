// A PNG the batch tool wrote with its rows compressed in pieces
// (src/png/png_pieces.h), held against the file libpng's own writer made
// of the same picture. This header names nothing of png_files.h, so that
// tests may include it beside the tool's own PNG headers, which use some
// of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/png_stream_check.h"

// The file of each picture of the PNG table (png_kinds.h), by name.
struct NamedPng {
    std::string name;
    Bytes file;
};
std::vector<NamedPng> pngKindFiles();

// file's picture written again by libpng's own writer at its defaults
// (writePng), as the tool writes it at its own; empty when it does not read.
Bytes rewrittenByLibpng(const Bytes& file);

// What differs between file, written in pieces of pieceBytes of filtered
// rows (the test setting's size; 0 for the tool's own), and byLibpng: ""
// when both decode to the same picture with the same chunks, both streams
// pass checkPngStream with the same filtered rows (libpng's choice of
// filters), and file's stream is cut at every piece; for a picture of too
// few pieces, when file is byLibpng byte for byte.
std::string differenceFromLibpng(const Bytes& byLibpng, const Bytes& file, uint32_t pieceBytes);

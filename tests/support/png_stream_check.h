// The zlib stream of a PNG file's IDAT chunks, checked by the tests
// themselves rather than left to libpng, which reads past a wrong Adler-32
// or bytes after the stream with a warning at most: the header, one deflate
// stream that ends exactly with the data, the Adler-32, and the size the
// picture's rows take. readPng (png_files.h) runs this check on every file
// it reads. Where the deflate blocks start on a byte boundary is kept, so
// that a test can see a stream made of pieces, each ended by a flush.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/bmp_builder.h"

// The zlib stream of a PNG's IDAT chunks, checked by the tests themselves:
// the header (CM 8, CINFO <= 7, FCHECK, no preset dictionary), one deflate
// stream that ends exactly with the data (nothing after the Adler-32), the
// Adler-32 computed here from the inflated bytes equal to the trailer's, and
// as many inflated bytes as IHDR's rows take: height × (1 + the bytes of
// width × channels × depth bits) a picture, the sum over Adam7's seven
// passes an interlaced one. The stream is inflated raw with a window of
// 32 KiB (a distance beyond a smaller window that CINFO names is left to
// libpng, which refuses it). ok is false, with why, when the file's
// chunks do not walk (walkChunks), IHDR is not first or names no size, there
// is no IDAT, the rows would take more than the tests read (128 MiB), or the
// stream fails any of the above; inflated then holds what was inflated
// before the failure.
struct PngStreamCheck {
    bool ok;
    std::string error;
    Bytes inflated;                   // the filtered rows, filter bytes included
    std::vector<size_t> alignedCuts;  // offsets into inflated at which a deflate
                                      // block starts on a byte boundary (not 0),
                                      // ascending, each once
};
PngStreamCheck checkPngStream(const Bytes& file);

// True when the stream is cut at every multiple of pieceBytes below its
// inflated size (the tool's pieces, each ended on a byte boundary), in order:
// true too when the data is no longer than one piece; false when the check
// failed or pieceBytes is 0. Blocks that end on a byte boundary by chance
// inside a piece are cuts as well, so a multiple of the pieces' size also
// passes.
bool cutIntoPieces(const PngStreamCheck& check, size_t pieceBytes);

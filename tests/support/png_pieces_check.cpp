/*
 * Holds a PNG written in pieces against libpng's own file of the same picture.
 * differenceFromLibpng() reads both files and returns the first difference as text: the decoded
 * pictures first, then the zlib streams, which have to inflate to the same filtered rows and be
 * cut at the piece size. That size is worked out here from the picture, so pieceBytesOf() has to
 * follow the tool's own cutting rule.
 */
#include "support/png_pieces_check.h"

#include "png/png_pieces.h"
#include "support/png_files.h"
#include "support/png_kinds.h"

namespace {

// Bytes of a filtered row of picture: its filter byte and its packed samples.
size_t filteredRowOf(const PngPicture& picture) {
    // The bits are rounded up to whole bytes: 13 pixels of 2 bits are 26 bits, 4 bytes, so 5 with
    // the filter byte.
    return 1 + (static_cast<size_t>(picture.width) * channelsOf(picture.colourType) * picture.bitDepth + 7) / 8;
}

// The filtered bytes of each of picture's pieces, as the tool cuts them:
// whole rows, one at least; 0 when there are too few to be written in pieces.
size_t pieceBytesOf(const PngPicture& picture, uint32_t pieceBytes) {
    const size_t row = filteredRowOf(picture);
    const size_t asked = pieceBytes ? pieceBytes : PNG_PIECE_BYTES;
    // With 40-byte rows and 100 bytes asked, 2 rows or 80 bytes make a piece, and 7 rows make 4
    // pieces.
    const size_t rows = asked > row ? asked / row : 1;
    return (picture.height + rows - 1) / rows >= PNG_LEAST_PIECES ? rows * row : 0;
}

std::string samePicture(const PngPicture& a, const PngPicture& b) {
    if (a.width != b.width || a.height != b.height) return "other sizes";
    if (a.colourType != b.colourType || a.bitDepth != b.bitDepth) return "other kinds of pixels";
    if (a.samples != b.samples) return "other samples";
    if (a.palette != b.palette || a.paletteAlphas != b.paletteAlphas || a.key != b.key) return "other PLTE or tRNS";
    if (!(a.chunks == b.chunks)) return "other chunks";
    return "";
}

}  // namespace

std::vector<NamedPng> pngKindFiles() {
    std::vector<NamedPng> files;
    for (const PngPicture& kind : pngKinds()) files.push_back({kind.name, writePng(kind)});
    return files;
}

Bytes rewrittenByLibpng(const Bytes& file) {
    const PngRead read = readPng(file);
    return read.ok ? writePng(read.picture) : Bytes();
}

std::string differenceFromLibpng(const Bytes& byLibpng, const Bytes& file, uint32_t pieceBytes) {
    const PngRead expected = readPng(byLibpng);
    const PngRead read = readPng(file);
    if (!expected.ok) return "libpng's file: " + expected.error;
    if (!read.ok) return read.error;
    const std::string picture = samePicture(read.picture, expected.picture);
    if (!picture.empty()) return picture;
    const size_t piece = pieceBytesOf(read.picture, pieceBytes);
    if (piece == 0) return file == byLibpng ? "" : "too few pieces, yet not libpng's own bytes";
    const PngStreamCheck rows = checkPngStream(byLibpng);
    const PngStreamCheck stream = checkPngStream(file);
    if (!rows.ok || !stream.ok) return rows.ok ? stream.error : "libpng's file: " + rows.error;
    // Equal pictures can still come from different filters; the filter bytes are part of inflated,
    // so they are compared here.
    if (stream.inflated != rows.inflated) return "other filtered rows than libpng's";
    if (!cutIntoPieces(stream, piece)) return "the stream is not cut every " + std::to_string(piece) + " bytes";
    return "";
}

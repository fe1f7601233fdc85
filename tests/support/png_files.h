// PNG pictures for the tests, written and read through libpng: a plain
// description of a picture (PngPicture), its file (writePng) and back
// (readPng, which checks the zlib stream too: png_stream_check.h), the
// chunk framing of a file (walkChunks), and the 24-bit BMP of the colours
// the batch tool sees in a picture (bmpOfPixels), against which its outputs
// are checked. The table of pictures is png_kinds.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_builder.h"

// IHDR's colour types.
enum PngColourType {
    COLOUR_GREY = 0,
    COLOUR_RGB = 2,
    COLOUR_PALETTE = 3,
    COLOUR_GREY_ALPHA = 4,
    COLOUR_RGBA = 6,
};

// Samples a pixel of the colour type has (1 to 4).
unsigned channelsOf(int colourType);

// Where an ancillary chunk lies. In a file without PLTE every chunk before
// IDAT reads as PLACE_BEFORE_PLTE, and one written between PLTE and IDAT
// lands there too.
enum PngChunkPlace {
    PLACE_BEFORE_PLTE,
    PLACE_BETWEEN_PLTE_AND_IDAT,
    PLACE_AFTER_IDAT,
};

struct PngChunk {
    std::string name;  // four letters
    Bytes data;
    PngChunkPlace place;
};
bool operator==(const PngChunk& a, const PngChunk& b);

struct PngPicture {
    std::string name;  // in the tables: the file's name without ".png"
    uint32_t width = 0, height = 0;
    int colourType = COLOUR_RGB;
    int bitDepth = 8;  // 1, 2, 4, 8 or 16 as the colour type allows
    bool interlaced = false;
    Bytes palette;        // PLTE, 3 bytes (R, G, B) an entry; palette pictures only
    Bytes paletteAlphas;  // tRNS of a palette picture: the alphas of its first entries; empty: none
    Bytes key;            // tRNS of grey (1 value) or RGB (3): the transparent colour; empty: none
    // One byte a sample, rows top-down, width × channelsOf(colourType) a
    // row: a palette index or a grey value at its own depth, unscaled. At
    // 16 bits the byte v stands for the sample v × 257 (the key likewise).
    Bytes samples;
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND, in file order.
    std::vector<PngChunk> chunks;
};

struct PngWriteSettings {
    int zlibLevel = 6;
};

// The file of picture, written through libpng with its default filter
// choice; the chunks go through libpng's unknown-chunk interface, so that
// each lands byte for byte at its place, in order. Empty when libpng
// refuses the picture or its samples do not fill width × height.
Bytes writePng(const PngPicture& picture, const PngWriteSettings& settings = PngWriteSettings());

// One chunk as it lies in a file: the offset of its length field, its
// name and the length of its data.
struct PngChunkSpan {
    size_t offset;
    std::string name;
    uint32_t length;
};

// The chunks of a file from its framing: signature, then length, name,
// data and CRC each, up to IEND with nothing behind it. ok is false (with
// why) when the signature is wrong, a length is above 2^31 - 1 or runs past
// the end, a CRC does not match, or bytes follow IEND.
struct PngChunkWalk {
    bool ok;
    std::string error;
    std::vector<PngChunkSpan> spans;
};
PngChunkWalk walkChunks(const Bytes& file);

// The 8 bytes every PNG file starts with.
Bytes pngSignature();
// Appends to file a chunk of name and data, framed by its length and CRC.
void appendChunk(Bytes& file, const std::string& name, const Bytes& data);
// Computes again the CRC of the chunk at span (its name and data as they
// are now in file): a damaged file that libpng still reads up to the damage.
void refreshCrc(Bytes& file, const PngChunkSpan& span);

// file as a picture: pixels through libpng with nothing transformed but
// unpacking (depths under 8 come out one sample a byte; at 16 bits each
// sample's high byte is kept), of any width and height the standard
// allows up to 64 MiB of pixels, the chunks from walkChunks. ok is false,
// with libpng's or the walk's text, when either fails, and when the tests'
// own check of the zlib stream (png_stream_check.h) fails: "zlib stream: "
// and why, after libpng's text when libpng failed too; warnings holds
// libpng's warnings, a line each.
struct PngRead {
    bool ok;
    std::string error;
    std::string warnings;
    PngPicture picture;
};
PngRead readPng(const Bytes& file);

// The kept ancillary chunks of the batch tool's PNG outputs, by name.
bool isKeptChunk(const std::string& name);

// The colours of picture as the batch tool sees them, 3 bytes (R, G, B) a
// pixel, rows top-down: grey of depth d scaled to 8 bits as v × 255 /
// (2^d - 1), a palette index beyond the entries black, alpha dropped.
Bytes rgbOfPixels(const PngPicture& picture);
// Those colours as a 24-bit bottom-up BMP file.
Bytes bmpOfPixels(const PngPicture& picture);

// The pixels of a 24-bit uncompressed BMP file (as the batch tool writes
// them), 3 bytes (R, G, B) a pixel, rows top-down, with its size. ok is
// false when the file is anything else or shorter than its rows.
struct BmpPixels {
    bool ok;
    uint32_t width, height;
    Bytes rgb;
};
BmpPixels pixelsOfBmp24(const Bytes& file);

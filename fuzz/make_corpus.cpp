// Writes the fuzzers' starting corpus: one small file of each kind the reader
// meets, one of each variant of the format it takes, and headers that claim
// pictures at the limits of the sizes computed from them, built with the
// same helpers as the tests; and the PNG files of png_seeds.h, for the
// batch tool's PNG reading.
// Usage: make_corpus FOLDER
#include <cstdio>
#include <string>

#include "png_seeds.h"
#include "support/bmp_builder.h"
#include "support/bmp_variants.h"
#include "support/temp_dir.h"

namespace {

Bytes eightBit() {
    Bytes palette;
    for (int i = 0; i < 4; ++i) palette.insert(palette.end(), {uint8_t(i * 60), uint8_t(255 - i * 50), uint8_t(i * 20), 0});
    return bmpFile(3, 2, 8, palette, {0, 1, 2, 0, 3, 2, 1, 0});
}

Bytes eightBitShortPalette() {
    Bytes file = bmpFile(2, 2, 8, Bytes(16 * 4, 7), {17, 3, 0, 0, 15, 0, 0, 0});
    putLe32(file, 46, 16);
    return file;
}

Bytes sixteenBit() { return bmpFile(3, 2, 16, {}, {0xFF, 0xFF, 0x00, 0x7C, 0x00, 0x80, 0, 0, 0xE0, 0x03, 0x1F, 0x00, 0x21, 0x04, 0, 0}); }

Bytes thirtyTwoBit() { return bmpFile(2, 2, 32, {}, {10, 20, 30, 255, 1, 2, 3, 4, 200, 100, 50, 0, 0, 0, 0, 0}); }

// Just above the targets' 64 K pixels with every row in the file, so that
// fuzzing reaches the first and last bands they decode of an uncompressed
// picture too large to decode whole.
Bytes eightBitJustAboveTheCap() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0});
    return bmpFile(260, 253, 8, palette, paddedRows(260, 253, 8, [](int32_t x, int32_t y) {
        return Bytes{static_cast<uint8_t>(x * 7 + y * 13)};
    }));
}

Bytes oneBit() { return bmpFile(8, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {0xAA, 0, 0, 0}); }

// Headers that claim a picture they do not hold, with a few bytes behind
// them: for RLE8 a run, an end of line and the end of the picture, then the
// five bytes that fuzz_band_stream takes its settings from (where the
// decoder reads nothing more): the batch tool's own memory and chunk at 16
// threads. For the other depths the first pixel bytes of the rows. The
// sizes are those where row lengths reach or pass 32 bits and the batch
// tool's width limit, so that fuzzing starts at the wrap points of every
// size computed from them.
Bytes claimingFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
    Bytes file = claimingHead(width, height, bits, compression);
    if (compression == 1) {
        file.resize(file.size() - 2);
        const uint8_t run = width < 255 ? static_cast<uint8_t>(width) : 255;
        file.insert(file.end(), {run, 128, 0, 0, 0, 1});
        file.insert(file.end(), {0, 0, 0, 0, 15});
    } else {
        file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    }
    putLe32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

struct ClaimedDepth {
    const char* name;
    uint16_t bits;
    uint32_t compression;
};

const ClaimedDepth CLAIMED_DEPTHS[] = {{"8bit", 8, 0}, {"16bit", 16, 0}, {"24bit", 24, 0}, {"32bit", 32, 0}, {"rle8", 8, 1}};

// The widest 24-bit image row (178956969) and the widths where its length
// wraps to 0 and to 4 bytes (178956970, 178956971, and again 357913942),
// the widest 32-bit file row (134217727) and one wider, the widths where
// 16- and 8-bit file rows wrap to 0 (268435456, 536870912), one between,
// the largest width, and the batch tool's limit and one beyond.
const int32_t CLAIMED_WIDTHS[] = {178956969, 178956970, 178956971, 357913942, 134217727, 134217728,
                                  268435456, 536870912, 200000000, 0x7FFFFFFF, 1000000,   1000001};

// RLE8 pictures one row taller than the largest image the header check
// takes (4 GiB less the headers), at the batch tool's width limit one row
// too tall and one pixel too wide, and of six rows at the limit, whose
// bands in flight for sixteen threads would be 36 MB. Only the last is
// converted by the batch tool (cli_leak_check converts every fixture), to
// an output of 18 MB.
struct ClaimedSize {
    int32_t width;
    int32_t height;
};

const ClaimedSize CLAIMED_RLE8_SIZES[] = {{1, 1073741810}, {1000000, 1432}, {1000001, 1431}, {1000000, 6}};

void writeClaimingFiles(const std::string& folder) {
    for (const ClaimedDepth& depth : CLAIMED_DEPTHS)
        for (int32_t width : CLAIMED_WIDTHS)
            writeBytes(folder + "/wide-" + depth.name + "-" + std::to_string(width) + ".bmp",
                       claimingFile(width, 1, depth.bits, depth.compression));
    for (const ClaimedSize& size : CLAIMED_RLE8_SIZES)
        writeBytes(folder + "/huge-rle8-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".bmp",
                   claimingFile(size.width, size.height, 8, 1));
}

struct StartingFile {
    const char* name;
    Bytes bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_corpus FOLDER\n");
        return 2;
    }
    Bytes truncated = colourfulBmp24(9, 5);
    truncated.resize(40);
    const StartingFile files[] = {
        {"8bit-3x2.bmp", eightBit()},          {"8bit-short-palette.bmp", eightBitShortPalette()},
        {"16bit-3x2.bmp", sixteenBit()},        {"24bit-5x4.bmp", colourfulBmp24(5, 4)},
        {"24bit-17x9.bmp", colourfulBmp24(17, 9)}, {"32bit-2x2.bmp", thirtyTwoBit()},
        {"1bit-8x1.bmp", oneBit()},             {"24bit-truncated.bmp", truncated},
        {"8bit-260x253.bmp", eightBitJustAboveTheCap()},
    };
    for (const StartingFile& file : files) writeBytes(std::string(argv[1]) + "/" + file.name, file.bytes);
    for (const BmpVariant& v : BMP_VARIANTS)
        writeBytes(std::string(argv[1]) + "/variant-" + v.name + ".bmp", writeVariant(v));
    writeClaimingFiles(argv[1]);
    return writePngSeeds(argv[1]) ? 0 : 1;
}

// Writes the fuzzers' starting corpus: one small file of each kind the reader
// meets, and one of each variant of the format it takes, built with the
// same helpers as the tests.
// Usage: make_corpus FOLDER
#include <cstdio>
#include <string>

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

Bytes oneBit() { return bmpFile(8, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {0xAA, 0, 0, 0}); }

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
    };
    for (const StartingFile& file : files) writeBytes(std::string(argv[1]) + "/" + file.name, file.bytes);
    for (const BmpVariant& v : BMP_VARIANTS)
        writeBytes(std::string(argv[1]) + "/variant-" + v.name + ".bmp", writeVariant(v));
    return 0;
}

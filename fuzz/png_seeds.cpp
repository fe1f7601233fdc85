#include "png_seeds.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png_seed_writer.h"
#include "support/temp_dir.h"

namespace {

enum { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6 };

// The settings fuzz_png_stream takes from an input's last seven bytes, in
// the file's order: flush after each band, zlib level 6, the RLE8 chunk
// and memory the tool's own, bands of one row, two threads.
const Bytes BANDS_OF_ONE_ROW = {1, 6, 0, 0, 0, 1, 1};
// The tool's own cut on four threads: bands as large as its memory allows.
const Bytes TOOLS_OWN_CUT = {0, 6, 0, 0, 0, 0, 3};

// The width of the one seed whose samples are a smooth gradient.
const uint32_t GRADIENT_WIDTH = 37;

uint32_t channelsOf(int colourType) {
    switch (colourType) {
    case RGB: return 3;
    case GREY_ALPHA: return 2;
    case RGBA: return 4;
    default: return 1;
    }
}

// What one seed is: its kind and size, its transparency, its chunks, and
// whether the file is cut after its first rows.
struct SeedKind {
    const char* name;
    int colourType;
    int bitDepth;
    uint32_t width;
    uint32_t height;
    bool interlaced;
    bool transparent;     // tRNS: some palette alphas, or a colour key
    int paletteEntries;   // 0: one entry for every index the depth holds
    bool chunks;          // every ancillary chunk the tool copies, and one it drops
    uint32_t rowsWritten; // 0: every row; else the file is cut after them
    const Bytes* tail;    // settings behind IEND, or none
};

const SeedKind KINDS[] = {
    {"grey-1", GREY, 1, 13, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"grey-2", GREY, 2, 7, 5, false, false, 0, false, 0, nullptr},
    {"grey-4", GREY, 4, 7, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"grey-8", GREY, 8, 7, 5, false, false, 0, false, 0, nullptr},
    {"grey-2-trns", GREY, 2, 7, 5, false, true, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"grey-8-trns", GREY, 8, 7, 5, false, true, 0, false, 0, nullptr},
    {"grey-16", GREY, 16, 3, 2, false, false, 0, false, 0, nullptr},
    {"palette-1", PALETTE, 1, 13, 5, false, false, 0, false, 0, nullptr},
    {"palette-2", PALETTE, 2, 7, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"palette-4", PALETTE, 4, 7, 5, false, false, 0, false, 0, nullptr},
    {"palette-8", PALETTE, 8, 7, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"palette-2-trns", PALETTE, 2, 7, 5, false, true, 0, false, 0, nullptr},
    {"palette-8-trns", PALETTE, 8, 7, 5, false, true, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"palette-4-short", PALETTE, 4, 7, 5, false, false, 5, false, 0, &BANDS_OF_ONE_ROW},
    {"grey-alpha-8", GREY_ALPHA, 8, 7, 5, false, false, 0, false, 0, nullptr},
    {"grey-alpha-16", GREY_ALPHA, 16, 3, 2, false, false, 0, false, 0, nullptr},
    {"rgb-8", RGB, 8, 7, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"rgb-8-trns", RGB, 8, 7, 5, false, true, 0, false, 0, nullptr},
    {"rgb-8-gradient", RGB, 8, GRADIENT_WIDTH, 23, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"rgb-16", RGB, 16, 3, 2, false, false, 0, false, 0, nullptr},
    {"rgba-8", RGBA, 8, 7, 5, false, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"rgba-16", RGBA, 16, 3, 2, false, false, 0, false, 0, nullptr},
    {"grey-1-adam7", GREY, 1, 5, 3, true, false, 0, false, 0, nullptr},
    {"grey-4-adam7", GREY, 4, 11, 9, true, true, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"palette-8-adam7", PALETTE, 8, 11, 9, true, true, 0, false, 0, nullptr},
    {"grey-alpha-8-adam7", GREY_ALPHA, 8, 11, 9, true, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"rgb-8-adam7", RGB, 8, 11, 9, true, false, 0, false, 0, nullptr},
    {"rgba-8-adam7", RGBA, 8, 11, 9, true, false, 0, false, 0, &BANDS_OF_ONE_ROW},
    {"rgb-8-chunks", RGB, 8, 7, 5, false, false, 0, true, 0, &BANDS_OF_ONE_ROW},
    {"palette-4-trns-chunks", PALETTE, 4, 7, 5, false, true, 0, true, 0, nullptr},
    {"grey-alpha-8-adam7-chunks", GREY_ALPHA, 8, 7, 5, true, false, 0, true, 0, nullptr},
    // A row taller than libpng's default limit, whole.
    {"grey-1-1x1000001", GREY, 1, 1, 1000001, false, false, 0, false, 0, &TOOLS_OWN_CUT},
    // Headers that claim what the files do not hold, cut after their
    // first rows: the widest rows the tool takes at the tallest height, one
    // pixel wider, the widest RGBA row, the tallest narrow picture, the
    // largest interlaced picture the tool holds decoded (64 MiB) and one
    // row more, and the tallest picture whose 24-bit BMP fits 4 GiB and
    // one row more.
    {"claim-grey-1-1000000x2147483647", GREY, 1, 1000000, 2147483647, false, false, 0, false, 2, &TOOLS_OWN_CUT},
    {"claim-grey-8-1000001x1", GREY, 8, 1000001, 1, false, false, 0, false, 1, &TOOLS_OWN_CUT},
    {"claim-rgba-8-1000000x3", RGBA, 8, 1000000, 3, false, false, 0, false, 1, &TOOLS_OWN_CUT},
    {"claim-palette-8-1x2147483647", PALETTE, 8, 1, 2147483647, false, false, 0, false, 64, &TOOLS_OWN_CUT},
    {"claim-grey-8-adam7-8192x8192", GREY, 8, 8192, 8192, true, false, 0, false, 16, &TOOLS_OWN_CUT},
    {"claim-grey-8-adam7-8192x8193", GREY, 8, 8192, 8193, true, false, 0, false, 16, &TOOLS_OWN_CUT},
    {"claim-grey-8-1x1073741809", GREY, 8, 1, 1073741809, false, false, 0, false, 64, &TOOLS_OWN_CUT},
    {"claim-grey-8-1x1073741810", GREY, 8, 1, 1073741810, false, false, 0, false, 64, &BANDS_OF_ONE_ROW},
};

// Sample c of pixel (x, y): a smooth gradient for the picture of
// GRADIENT_WIDTH, so
// that libpng's filters vary from row to row, else varied values within
// the depth (and the palette's entries).
uint32_t sampleAt(const SeedKind& kind, uint32_t x, uint32_t y, uint32_t c, uint32_t entries) {
    if (kind.width == GRADIENT_WIDTH)
        return c == 0 ? x * 255 / (GRADIENT_WIDTH - 1) : c == 1 ? y * 255 / kind.height : (x + y) * 4;
    const uint32_t value = x * 37 + y * 101 + c * 59 + x * y;
    if (kind.colourType == PALETTE) return value % entries;
    return value & ((1u << kind.bitDepth) - 1);
}

// The rows the file holds, one byte a sample (two, big-endian, for 16 bits).
Bytes samplesOf(const SeedKind& kind, uint32_t entries) {
    const uint32_t rows = kind.rowsWritten ? kind.rowsWritten : kind.height;
    const uint32_t channels = channelsOf(kind.colourType);
    Bytes samples;
    samples.reserve(static_cast<size_t>(kind.width) * channels * rows * (kind.bitDepth == 16 ? 2 : 1));
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < kind.width; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                // The claims' rows are black, as a long file's are likely to be.
                const uint32_t value = kind.rowsWritten ? 0 : sampleAt(kind, x, y, c, entries);
                if (kind.bitDepth == 16) samples.push_back(static_cast<uint8_t>(value * 7));
                samples.push_back(static_cast<uint8_t>(value));
            }
        }
    }
    return samples;
}

Bytes textBytes(const char* text) { return Bytes(text, text + strlen(text)); }

Bytes deflated(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK) return Bytes();
    out.resize(size);
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The head of an ICC profile: its size, a version, the device class, the
// colour space and the "acsp" signature, the rest zero.
Bytes iccProfile() {
    Bytes profile(132, 0);
    profile[3] = 132;
    profile[8] = 4;  // version 4
    memcpy(&profile[12], "mntr", 4);
    memcpy(&profile[16], "RGB ", 4);
    memcpy(&profile[20], "XYZ ", 4);
    memcpy(&profile[36], "acsp", 4);
    return profile;
}

// The data of every chunk the tool copies, and of one it drops.
struct ChunkData {
    Bytes iccp, srgb, gama, chrm, phys, exif, text, ztxt, itxt, dropped;
};

ChunkData chunkData() {
    ChunkData d;
    d.iccp = joined({textBytes("fuzz"), {0, 0}, deflated(iccProfile())});
    d.srgb = {0};
    d.gama = {0, 0, 0xB1, 0x8F};  // 45455: 1 / 2.2
    d.chrm = {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0, 0, 0, 0x80, 0xE8,
              0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70};
    d.phys = {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};  // 2835 pixels a metre
    d.exif = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    d.text = joined({textBytes("Comment"), {0}, textBytes("a seed of the fuzz corpus")});
    d.ztxt = joined({textBytes("Comment"), {0, 0}, deflated(textBytes("compressed text, after the pixels"))});
    d.itxt = joined({textBytes("Title"), {0, 0, 0}, textBytes("ja"), {0, 0}, textBytes("\xE8\x89\xB2")});
    d.dropped = textBytes("not copied");
    return d;
}

std::vector<PngSeedChunk> chunkList(const ChunkData& d) {
    auto chunk = [](const char* name, const Bytes& data, int after) {
        PngSeedChunk c = {};
        memcpy(c.name, name, 5);
        c.data = data.data();
        c.size = data.size();
        c.afterPixels = after;
        return c;
    };
    return {chunk("iCCP", d.iccp, 0), chunk("sRGB", d.srgb, 0), chunk("gAMA", d.gama, 0), chunk("cHRM", d.chrm, 0),
            chunk("pHYs", d.phys, 0), chunk("eXIf", d.exif, 0), chunk("tEXt", d.text, 0), chunk("tvSe", d.dropped, 0),
            chunk("zTXt", d.ztxt, 1), chunk("iTXt", d.itxt, 1), chunk("tEXt", d.text, 1)};
}

bool writeSeed(const std::string& folder, const SeedKind& kind, const ChunkData& data) {
    const uint32_t entries =
        kind.colourType != PALETTE ? 0 : kind.paletteEntries ? kind.paletteEntries : 1u << kind.bitDepth;
    Bytes palette, alpha;
    for (uint32_t i = 0; i < entries; ++i)
        palette.insert(palette.end(), {uint8_t(i * 53), uint8_t(255 - i * 29), uint8_t(i * 97 + 11)});
    const Bytes samples = samplesOf(kind, entries);
    const std::vector<PngSeedChunk> chunks = chunkList(data);

    PngSeed seed = {};
    seed.width = kind.width;
    seed.height = kind.height;
    seed.bitDepth = kind.bitDepth;
    seed.colourType = kind.colourType;
    seed.interlaced = kind.interlaced;
    seed.samples = samples.data();
    seed.rowsWritten = kind.rowsWritten ? kind.rowsWritten : kind.height;
    seed.paletteEntries = static_cast<int>(entries);
    seed.palette = palette.data();
    // Entries only some of the picture's indices name; a short palette
    // leaves the others beyond it.
    seed.indexBeyondPalette = kind.paletteEntries != 0;
    if (kind.transparent && kind.colourType == PALETTE) {
        alpha = {0, 128, 255, 7};
        seed.alphaEntries = static_cast<int>(entries < alpha.size() ? entries : alpha.size());
        seed.paletteAlpha = alpha.data();
    } else if (kind.transparent) {
        // The colour of the picture's second pixel.
        seed.hasKey = 1;
        for (uint32_t c = 0; c < 3; ++c)
            seed.key[c] = static_cast<uint16_t>(sampleAt(kind, 1, 0, kind.colourType == GREY ? 0 : c, entries));
    }
    if (kind.chunks) {
        seed.chunks = chunks.data();
        seed.chunkCount = chunks.size();
    }
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (writePngSeed(&seed, &bytes, &size) != 0) {
        fprintf(stderr, "make_corpus: libpng cannot write the seed %s\n", kind.name);
        return false;
    }
    Bytes file(bytes, bytes + size);
    free(bytes);
    if (kind.tail) file.insert(file.end(), kind.tail->begin(), kind.tail->end());
    writeBytes(folder + "/png-" + kind.name + ".png", file);
    return true;
}

}  // namespace

bool writePngSeeds(const std::string& folder) {
    const ChunkData data = chunkData();
    for (const SeedKind& kind : KINDS)
        if (!writeSeed(folder, kind, data)) return false;
    return true;
}

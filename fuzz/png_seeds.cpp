#include "png_seeds.h"

#include <cstdio>
#include <vector>

#include "support/png_files.h"
#include "support/png_kinds.h"
#include "support/temp_dir.h"

namespace {

// The settings fuzz_png_stream takes from an input's last seven bytes, in
// the file's order: flush after each band, zlib level 6, the RLE8 chunk
// and memory the tool's own, bands of one row, two threads.
const Bytes BANDS_OF_ONE_ROW = {1, 6, 0, 0, 0, 1, 1};
// The tool's own cut on four threads: bands as large as its memory allows.
const Bytes TOOLS_OWN_CUT = {0, 6, 0, 0, 0, 0, 3};

// A header that claims what the file does not hold: a picture of the
// claimed size whose file holds the data of its first rows only.
struct Claim {
    const char* name;
    int colourType;
    int bitDepth;
    uint32_t width;
    uint32_t height;
    bool interlaced;
    uint32_t rowsHeld;
};

// The widest rows the tool takes at the tallest height, one pixel wider,
// the widest RGBA row, the tallest narrow picture, the largest interlaced
// picture the tool holds decoded (64 MiB) and one row more, and the
// tallest picture whose 24-bit BMP fits 4 GiB and one row more.
const Claim CLAIMS[] = {
    {"claim-grey1-1000000x2147483647", COLOUR_GREY, 1, 1000000, 2147483647, false, 2},
    {"claim-grey8-1000001x1", COLOUR_GREY, 8, 1000001, 1, false, 1},
    {"claim-rgba8-1000000x3", COLOUR_RGBA, 8, 1000000, 3, false, 1},
    {"claim-palette8-1x2147483647", COLOUR_PALETTE, 8, 1, 2147483647, false, 64},
    {"claim-grey8-interlaced-8192x8192", COLOUR_GREY, 8, 8192, 8192, true, 16},
    {"claim-grey8-interlaced-8192x8193", COLOUR_GREY, 8, 8192, 8193, true, 16},
    {"claim-grey8-1x1073741809", COLOUR_GREY, 8, 1, 1073741809, false, 64},
    {"claim-grey8-1x1073741810", COLOUR_GREY, 8, 1, 1073741810, false, 64},
};

void putBe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The claim's first rows written whole through libpng, black, then its
// IHDR made to say the full height (with a good CRC) and its IEND cut
// off: libpng writes no IDAT before the end of the rows. Empty when
// libpng refuses the picture.
Bytes claimingFile(const Claim& claim) {
    PngPicture p;
    p.name = claim.name;
    p.width = claim.width;
    p.height = claim.rowsHeld;
    p.colourType = claim.colourType;
    p.bitDepth = claim.bitDepth;
    p.interlaced = claim.interlaced;
    if (claim.colourType == COLOUR_PALETTE) p.palette = Bytes(256 * 3, 80);
    p.samples.assign(static_cast<size_t>(claim.width) * channelsOf(claim.colourType) * claim.rowsHeld, 0);
    Bytes file = writePng(p);
    const PngChunkWalk walk = walkChunks(file);
    if (file.empty() || !walk.ok || walk.spans.front().name != "IHDR" || walk.spans.back().name != "IEND")
        return Bytes();
    const size_t heightAt = walk.spans.front().offset + 8 + 4;  // length, name, width
    putBe32(file, heightAt, claim.height);
    refreshCrc(file, walk.spans.front());
    file.resize(walk.spans.back().offset);
    return file;
}

}  // namespace

bool writePngSeeds(const std::string& folder) {
    std::vector<PngPicture> pictures = pngKinds();
    const std::vector<PngPicture> refused = sixteenBitKinds();
    pictures.insert(pictures.end(), refused.begin(), refused.end());
    // Every other one with bands of one row behind its IEND.
    for (size_t i = 0; i < pictures.size(); ++i) {
        Bytes file = writePng(pictures[i]);
        if (file.empty()) {
            fprintf(stderr, "make_corpus: libpng cannot write %s\n", pictures[i].name.c_str());
            return false;
        }
        if (i % 2 == 0) file.insert(file.end(), BANDS_OF_ONE_ROW.begin(), BANDS_OF_ONE_ROW.end());
        writeBytes(folder + "/png-" + pictures[i].name + ".png", file);
    }
    for (const Claim& claim : CLAIMS) {
        Bytes file = claimingFile(claim);
        if (file.empty()) {
            fprintf(stderr, "make_corpus: libpng cannot write the head of %s\n", claim.name);
            return false;
        }
        file.insert(file.end(), TOOLS_OWN_CUT.begin(), TOOLS_OWN_CUT.end());
        writeBytes(folder + "/png-" + claim.name + ".png", file);
    }
    return true;
}

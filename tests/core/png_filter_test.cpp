// The tool's filter choice (png/png_filter.h) against libpng's own writer:
// pictures of every colour type and depth the tool writes, written through
// libpng (support/png_files.h), their IDAT data inflated back to the
// filtered rows libpng chose, and the same rows filtered by filterPngRow
// (packed by packPngSamples under 8 bits) must match byte for byte. Widths
// and heights of 1 are where libpng prunes filters; constant rows make the
// sums tie.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png/png_filter.h"
#include "support/png_files.h"

namespace {

struct Kind {
    const char* name;
    int colourType;
    int bitDepth;
};

const Kind KINDS[] = {
    {"grey 1", COLOUR_GREY, 1},         {"grey 2", COLOUR_GREY, 2},       {"grey 4", COLOUR_GREY, 4},
    {"grey 8", COLOUR_GREY, 8},         {"RGB 8", COLOUR_RGB, 8},         {"palette 1", COLOUR_PALETTE, 1},
    {"palette 2", COLOUR_PALETTE, 2},   {"palette 4", COLOUR_PALETTE, 4}, {"palette 8", COLOUR_PALETTE, 8},
    {"grey+alpha 8", COLOUR_GREY_ALPHA, 8}, {"RGBA 8", COLOUR_RGBA, 8},   {"RGBA 16", COLOUR_RGBA, 16},
};

const uint32_t WIDTHS[] = {1, 2, 3, 7, 64, 257};
const uint32_t HEIGHTS[] = {1, 2, 9};

// Blocks of 4 × 3 pixels, each a colour 20 below its left neighbour's and
// 10 above the one over it: Paeth wins the first row of each band of
// blocks, and at their corners its distances to the bytes above and above
// left tie (the byte above is taken).
enum Content { RANDOM, SMOOTH, BLOCKS, CONSTANT_ZERO, CONSTANT };
const char* const CONTENT_NAMES[] = {"random", "smooth", "blocks", "constant 0", "constant"};

// The samples of a picture (one byte each, below 2^depth; at 16 bits the
// byte v is the sample v × 257).
Bytes samplesOf(const Kind& kind, uint32_t width, uint32_t height, Content content) {
    const uint32_t channels = channelsOf(kind.colourType);
    const unsigned top = kind.bitDepth >= 8 ? 255 : (1u << kind.bitDepth) - 1;
    uint32_t state = width * 2654435761u ^ height * 40503u ^ static_cast<uint32_t>(kind.colourType * 31 + kind.bitDepth);
    Bytes samples;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                unsigned v = 0;
                switch (content) {
                case RANDOM:
                    state = state * 1103515245u + 12345u;
                    v = state >> 16;
                    break;
                case SMOOTH: v = x * 3 + y * 5 + c * 40 + (x * y) / 7; break;
                case BLOCKS: v = 128 + 50 * c + 10 * (y / 3) - 20 * (x / 4); break;
                case CONSTANT_ZERO: v = 0; break;
                case CONSTANT: v = 200 + c; break;
                }
                samples.push_back(static_cast<uint8_t>(v & top));
            }
    return samples;
}

PngPicture pictureOf(const Kind& kind, uint32_t width, uint32_t height, Content content) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = kind.colourType;
    picture.bitDepth = kind.bitDepth;
    if (kind.colourType == COLOUR_PALETTE)
        for (int i = 0; i < (1 << kind.bitDepth) * 3; ++i) picture.palette.push_back(static_cast<uint8_t>(i * 7));
    picture.samples = samplesOf(kind, width, height, content);
    return picture;
}

// The bytes of a row as the file holds them, before filtering.
Bytes packedRow(const PngPicture& picture, uint32_t y) {
    const size_t samples = static_cast<size_t>(picture.width) * channelsOf(picture.colourType);
    const uint8_t* row = picture.samples.data() + y * samples;
    if (picture.bitDepth == 16) {
        Bytes bytes;
        for (size_t i = 0; i < samples; ++i) bytes.insert(bytes.end(), {row[i], row[i]});
        return bytes;
    }
    if (picture.bitDepth == 8) return Bytes(row, row + samples);
    Bytes bytes((samples * picture.bitDepth + 7) / 8, 0xEE);
    packPngSamples(row, static_cast<uint32_t>(samples), picture.bitDepth, bytes.data());
    return bytes;
}

// libpng's filtered rows: the file's IDAT data inflated; empty when that
// fails or gives other than expected bytes.
Bytes filteredRowsOf(const Bytes& file, size_t expected) {
    Bytes deflated;
    const PngChunkWalk walk = walkChunks(file);
    for (const PngChunkSpan& span : walk.spans)
        if (span.name == "IDAT")
            deflated.insert(deflated.end(), file.begin() + span.offset + 8, file.begin() + span.offset + 8 + span.length);
    Bytes rows(expected + 1);
    z_stream stream = {};
    if (!walk.ok || inflateInit(&stream) != Z_OK) return Bytes();
    stream.next_in = deflated.data();
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = rows.data();
    stream.avail_out = static_cast<uInt>(rows.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != expected) return Bytes();
    rows.resize(expected);
    return rows;
}

struct CaseResult {
    std::string failure;  // empty when every row matched
    unsigned typesSeen;   // a bit for each filter type libpng chose
};

CaseResult compareWithLibpng(const Kind& kind, uint32_t width, uint32_t height, Content content) {
    const PngPicture picture = pictureOf(kind, width, height, content);
    PngWriteSettings settings;
    settings.zlibLevel = 1;
    const Bytes file = writePng(picture, settings);
    const size_t rowBytes = packedRow(picture, 0).size();
    const Bytes libpngRows = filteredRowsOf(file, (rowBytes + 1) * height);
    if (libpngRows.empty()) return {"no filtered rows from libpng", 0};
    const PngFilterRule rule = pngFilterRuleFor(width, height, kind.bitDepth, kind.colourType);
    CaseResult result = {"", 0};
    Bytes prior;
    for (uint32_t y = 0; y < height; ++y) {
        const Bytes row = packedRow(picture, y);
        Bytes ours(rowBytes + 1, 0xEE);
        filterPngRow(rule, row.data(), y == 0 ? nullptr : prior.data(), rowBytes, ours.data());
        const Bytes theirs(libpngRows.begin() + y * (rowBytes + 1), libpngRows.begin() + (y + 1) * (rowBytes + 1));
        result.typesSeen |= 1u << (theirs[0] & 7);
        if (ours != theirs && result.failure.empty()) {
            size_t at = 0;
            while (ours[at] == theirs[at]) ++at;
            char text[160];
            std::snprintf(text, sizeof text, "row %u: filter %d, libpng's %d; first difference at byte %zu", y,
                          ours[0], theirs[0], at);
            result.failure = text;
        }
        prior = row;
    }
    return result;
}

TEST(PngFilter, RowsAreLibpngsOwnForEveryKindAndSize) {
    unsigned typesSeen = 0;
    for (const Kind& kind : KINDS)
        for (uint32_t width : WIDTHS)
            for (uint32_t height : HEIGHTS)
                for (Content content : {RANDOM, SMOOTH, BLOCKS, CONSTANT_ZERO, CONSTANT}) {
                    const CaseResult result = compareWithLibpng(kind, width, height, content);
                    EXPECT_EQ(result.failure, "") << kind.name << ", " << width << " × " << height << ", "
                                                  << CONTENT_NAMES[content];
                    typesSeen |= result.typesSeen;
                }
    // The table is only as strong as the choices it makes libpng take.
    EXPECT_EQ(typesSeen, 0x1Fu) << "filter types libpng chose: bits " << typesSeen;
}

// Packing against png_set_packing itself, for every end of a row in a
// byte at each depth and samples of any byte value: libpng keeps a
// sample's low bits (at depth 1, not zero is 1), and pads the last byte
// with zeros. A picture under 8 bits is never filtered, so its rows are
// the packed bytes behind a filter-type byte of 0.
TEST(PngFilter, PackingIsLibpngs) {
    uint32_t state = 7;
    for (int bitDepth : {1, 2, 4})
        for (uint32_t width = 1; width <= 17; ++width) {
            PngPicture picture;
            picture.width = width;
            picture.height = 1;
            picture.colourType = COLOUR_GREY;
            picture.bitDepth = bitDepth;
            for (uint32_t x = 0; x < width; ++x) {
                state = state * 1103515245u + 12345u;
                picture.samples.push_back(static_cast<uint8_t>(state >> 16));
            }
            const size_t rowBytes = (width * bitDepth + 7) / 8;
            const Bytes libpngRow = filteredRowsOf(writePng(picture), rowBytes + 1);
            ASSERT_EQ(libpngRow.size(), rowBytes + 1) << "depth " << bitDepth << ", width " << width;
            Bytes ours(rowBytes, 0xEE);
            packPngSamples(picture.samples.data(), width, bitDepth, ours.data());
            EXPECT_EQ(ours, Bytes(libpngRow.begin() + 1, libpngRow.end())) << "depth " << bitDepth << ", width " << width;
        }
}

}  // namespace

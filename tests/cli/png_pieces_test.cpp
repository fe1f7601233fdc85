// A PNG output whose rows the conversion threads filter and compress in
// pieces: for every kind of picture the tool writes, from BMP and PNG
// inputs read in either direction, the bytes do not depend on the cut into
// bands or on the threads, the file is one zlib stream cut at every piece,
// its filtered rows are those libpng's writer makes of the same pixels,
// and it decodes to the picture libpng's own writer gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/picture_stream.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "png/png_pieces.h"
#include "support/bmp_builder.h"
#include "support/png_pieces_check.h"
#include "support/temp_dir.h"

namespace {

const WriteRules REPLACE_ANY = {true, false};
const Adjustment TURN = {true, 120, -30, 20};
const Adjustment NONE = {};

struct Input {
    std::string name;
    Bytes file;
    bool keepPalette;
};

// Every kind of the PNG table, and BMPs of the readings that go through
// bands from the top: bottom-up rows read straight, top-down rows, an 8-bit
// picture in colour and kept indexed, and an RLE8 stream.
std::vector<Input> inputs() {
    std::vector<Input> all;
    for (const NamedPng& kind : pngKindFiles()) all.push_back({kind.name + ".png", kind.file, false});
    Bytes topDown = colourfulBmp24(13, 40);
    putLe32(topDown, 22, static_cast<uint32_t>(-40));
    Bytes greys;
    for (int i = 0; i < 256; ++i) greys.insert(greys.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    Bytes indices(static_cast<size_t>(dibStride(11, 8)) * 30);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 37 + i / 7);
    const Bytes eightBits = bmpFile(11, 30, 8, greys, indices);
    all.push_back({"24 bits", colourfulBmp24(13, 40), false});
    all.push_back({"24 bits top-down", topDown, false});
    all.push_back({"8 bits", eightBits, false});
    all.push_back({"8 bits kept indexed", eightBits, true});
    all.push_back({"RLE8", longRle8File(300, 40), false});
    all.push_back({"RLE8 kept indexed", longRle8File(300, 40), true});
    return all;
}

// The conversion of in.bin to a PNG with settings: its bytes, or empty
// when it failed.
Bytes converted(TempDir& dir, const Input& input, const Adjustment& adjustment, const StreamSettings& settings) {
    writeBytes(dir.file("in.bin"), input.file);
    PictureStream picture;
    const OutputChoice choice = {PICTURE_PNG, PNG_DEFAULT_LEVEL, input.keepPalette};
    int result = picture.open(dir.file("in.bin").c_str());
    if (result == IMG_OK)
        result = picture.convert(dir.file("out.png").c_str(), REPLACE_ANY, adjustment, settings, choice);
    picture.release();
    EXPECT_EQ(result, IMG_OK);
    return result == IMG_OK ? readBytes(dir.file("out.png")) : Bytes();
}

// Cuts from one row a band to whole pictures, on one and several threads.
const StreamSettings CUTS[] = {
    {STREAM_MEMORY_BYTES, 1, 0, 0, 0},
    {STREAM_MEMORY_BYTES, 3, 1, 0, 0},
    {STREAM_MEMORY_BYTES, 8, 2, 0, 1},
    {STREAM_MEMORY_BYTES, 3, 5, 0, 0},
};

}  // namespace

TEST(PngPieces, OneStreamOfLibpngsFilteredRowsWhateverTheCutAndTheThreads) {
    TempDir dir;
    for (const Input& input : inputs()) {
        for (const Adjustment& adjustment : {TURN, NONE}) {
            SCOPED_TRACE(input.name + (adjustment.on ? ", adjusted" : ""));
            // Small pictures keep libpng's own writer: what the pieces must decode to.
            const Bytes byLibpng = converted(dir, input, adjustment, {STREAM_MEMORY_BYTES, 1, 0, 0, 0});
            for (uint32_t pieceBytes : {1u, 100u}) {
                SCOPED_TRACE(testing::Message() << "pieces of " << pieceBytes << " bytes");
                Bytes first;
                for (StreamSettings cut : CUTS) {
                    SCOPED_TRACE(testing::Message() << "threads " << cut.threads << ", rows " << cut.maxBandRows);
                    cut.pngPieceBytes = pieceBytes;
                    const Bytes out = converted(dir, input, adjustment, cut);
                    if (first.empty()) first = out;
                    EXPECT_EQ(out, first);
                }
                EXPECT_EQ(differenceFromLibpng(byLibpng, first, pieceBytes), "");
            }
        }
    }
}

// At the tool's own size of pieces a picture of two or more is cut at
// each, with libpng's filtered rows, and one of a single piece keeps
// libpng's writer and its bytes.
TEST(PngPieces, PicturesOfTwoPiecesOrMoreAreWrittenInPieces) {
    TempDir dir;
    const uint32_t row = 1 + 3 * 700;
    const int32_t pieceRows = static_cast<int32_t>(PNG_PIECE_BYTES / row);
    for (int32_t height : {pieceRows, pieceRows + 1, 12 * pieceRows + 5}) {
        SCOPED_TRACE(height);
        const Input input = {"tall", colourfulBmp24(700, height), false};
        const Bytes first = converted(dir, input, TURN, {STREAM_MEMORY_BYTES, 1, 0, 0, 0});
        EXPECT_EQ(converted(dir, input, TURN, {STREAM_MEMORY_BYTES, 4, 0, 0, 0}), first);
        EXPECT_EQ(differenceFromLibpng(rewrittenByLibpng(first), first, 0), "");
    }
}

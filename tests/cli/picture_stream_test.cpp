// The batch tool's streamed conversion against the program's own pipeline
// (load the whole file, adjust, save): the same bytes for every variant the
// reader takes, whatever the cut into bands, the number of threads or, for
// RLE8, where the chunks of the stream end.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "cli/picture_stream.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_variants.h"
#include "support/program_pipeline.h"
#include "support/temp_dir.h"

namespace {

const WriteRules REPLACE_ANY = {true, false};

const Adjustment TURN = {true, 120, -30, 20};
const Adjustment NONE = {};

// What the program saves for input: RC_DONE's file, or empty when it
// refuses the input.
Bytes programSaves(TempDir& dir, const Bytes& input, const Adjustment& adjustment) {
    writeBytes(dir.file("program-in.bmp"), input);
    ProgramPipeline program;
    Bytes saved;
    if (program.load(dir.file("program-in.bmp").c_str()) == RC_DONE &&
        program.applyInSteps(adjustment) == RC_DONE &&
        program.image.save(dir.file("program-out.bmp").c_str()) == IMG_OK)
        saved = readBytes(dir.file("program-out.bmp"));
    program.release();
    return saved;
}

// The streamed conversion's result code, and its output in out.
int streamed(TempDir& dir, const Bytes& input, const Adjustment& adjustment, const StreamSettings& settings,
             Bytes* out) {
    writeBytes(dir.file("in.bmp"), input);
    PictureStream picture;
    int result = picture.open(dir.file("in.bmp").c_str());
    if (result == IMG_OK) result = picture.convert(dir.file("out.bmp").c_str(), REPLACE_ANY, adjustment, settings);
    picture.release();
    out->clear();
    if (result == IMG_OK) *out = readBytes(dir.file("out.bmp"));
    return result;
}

// Cuts from one row a band on one thread to whole pictures on several,
// with the output flushed after every band or only at the end.
const StreamSettings CUTS[] = {
    {STREAM_MEMORY_BYTES, 1, 1, 0, 0},
    {STREAM_MEMORY_BYTES, 3, 1, 0, 1},
    {STREAM_MEMORY_BYTES, 2, 2, 0, 0},
    {STREAM_MEMORY_BYTES, 3, 0, 0, 1},
};

void expectStreamedAsSaved(const Bytes& input) {
    TempDir dir;
    for (const Adjustment& adjustment : {TURN, NONE}) {
        const Bytes expected = programSaves(dir, input, adjustment);
        ASSERT_FALSE(expected.empty());
        for (const StreamSettings& cut : CUTS) {
            SCOPED_TRACE(testing::Message() << "threads " << cut.threads << ", rows " << cut.maxBandRows
                                            << ", adjusted " << adjustment.on);
            Bytes out;
            ASSERT_EQ(streamed(dir, input, adjustment, cut, &out), IMG_OK);
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(PictureStream, EveryVariantStreamsAsTheProgramSavesIt) {
    for (const BmpVariant& v : BMP_VARIANTS) {
        SCOPED_TRACE(v.name);
        expectStreamedAsSaved(writeVariant(v));
    }
}

// Rows of varied bytes, their padding too: 24-bit files keep theirs.
Bytes variedRows(int32_t width, int32_t height, uint16_t bits) {
    Bytes rows(static_cast<size_t>(dibStride(width, bits)) * height);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return rows;
}

// Widths whose rows end on every byte of their padding, at every depth,
// bottom-up and top-down (an 8-bit row indexes a table of 256 grey entries).
TEST(PictureStream, OddWidthsStreamAsTheProgramSavesThem) {
    Bytes greys;
    for (int i = 0; i < 256; ++i) greys.insert(greys.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    for (uint16_t bits : {8, 16, 24, 32}) {
        for (int32_t width : {1, 2, 3, 5, 7}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << (topDown ? ", top-down" : ""));
                const int32_t height = 5;
                Bytes file = bmpFile(width, height, bits, bits == 8 ? greys : Bytes(),
                                     variedRows(width, height, bits));
                if (topDown) putLe32(file, 22, static_cast<uint32_t>(-height));
                expectStreamedAsSaved(file);
            }
        }
    }
}

TEST(PictureStream, Rle8ChunksMayEndAnywhere) {
    for (int32_t width : {300, 200}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const Bytes input = longRle8File(width, 40);
        TempDir dir;
        const Bytes expected = programSaves(dir, input, TURN);
        ASSERT_FALSE(expected.empty());
        for (uint32_t chunk = RLE8_LEAST_CHUNK_BYTES; chunk < RLE8_LEAST_CHUNK_BYTES + 24; ++chunk) {
            for (int32_t rows : {1, 3, 0}) {
                SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", rows " << rows);
                Bytes out;
                ASSERT_EQ(streamed(dir, input, TURN, {STREAM_MEMORY_BYTES, 2, rows, chunk, 0}, &out), IMG_OK);
                EXPECT_EQ(out, expected);
            }
        }
    }
}

// A damaged stream is found in whichever band it lies, and leaves no output.
TEST(PictureStream, DamageInALaterBandLeavesNoOutput) {
    TempDir dir;
    Bytes rle = longRle8File(300, 40);
    rle.resize(rle.size() - 40);  // cut inside the last rows
    Bytes palette8 = bmpFile(4, 6, 8, {10, 20, 30, 0}, Bytes(4 * 6, 0));
    palette8[58 + 4 * 5 + 2] = 200;  // the top row names an entry beyond the end of the file
    for (const Bytes& input : {rle, palette8}) {
        ASSERT_TRUE(programSaves(dir, input, TURN).empty());
        Bytes out;
        EXPECT_EQ(streamed(dir, input, TURN, {STREAM_MEMORY_BYTES, 2, 1, 0, 1}, &out), IMG_DAMAGED);
        EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    }
}

// The test setting's cap on the rows read (StreamSettings::pixelCap), on
// which the PNG fuzz target rests to bound its work: it stops a picture
// whose rows' pixels, counted as they are read (the RLE8 stream's first
// reading for a PNG output among them), pass it, before damage further on
// is met, and leaves no output; a cap that holds the picture changes
// nothing.
TEST(PictureStream, TheTestCapStopsTheReaderAndLeavesNoOutput) {
    Bytes lateDamage = longRle8File(300, 40);
    lateDamage.resize(lateDamage.size() - 40);  // cut inside the last rows
    // As wide as a row counts at least, so that the cap is in rows here.
    const int32_t width = ROW_WORK_PIXELS;
    const Bytes whole = colourfulBmp24(width, 9);
    const Bytes narrow = colourfulBmp24(1, 9);
    struct Case {
        const char* name;
        const Bytes& input;
        PictureFormat format;
        uint64_t pixelCap;
        int expected;
    };
    const Case cases[] = {
        {"four rows of nine", whole, PICTURE_BMP, width * 4, IMG_WORK_CAPPED},
        {"as PNG, four rows of nine", whole, PICTURE_PNG, width * 4, IMG_WORK_CAPPED},
        {"every row", whole, PICTURE_BMP, width * 9, IMG_OK},
        {"as PNG, every row", whole, PICTURE_PNG, width * 9, IMG_OK},
        {"narrow rows, counted at their least", narrow, PICTURE_BMP, ROW_WORK_PIXELS * 4, IMG_WORK_CAPPED},
        {"before the damage", lateDamage, PICTURE_BMP, 300 * 5, IMG_WORK_CAPPED},
        {"as PNG, before the damage", lateDamage, PICTURE_PNG, 300 * 5, IMG_WORK_CAPPED},
        {"beyond the damage", lateDamage, PICTURE_BMP, 300 * 40, IMG_DAMAGED},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file("in.bmp"), c.input);
        const char* output = c.format == PICTURE_PNG ? "out.png" : "out.bmp";
        for (int32_t rows : {1, 3}) {
            StreamSettings settings = {STREAM_MEMORY_BYTES, 2, rows, 0, 0};
            Bytes outputs[2];
            for (uint64_t cap : {uint64_t(0), c.pixelCap}) {
                settings.pixelCap = cap;
                PictureStream picture;
                int result = picture.open(dir.file("in.bmp").c_str());
                if (result == IMG_OK)
                    result = picture.convert(dir.file(output).c_str(), REPLACE_ANY, TURN, settings,
                                             {c.format, PNG_DEFAULT_LEVEL});
                picture.release();
                if (cap != 0) {
                    EXPECT_EQ(result, c.expected);
                }
                if (result == IMG_OK) {
                    outputs[cap != 0] = readBytes(dir.file(output));
                } else {
                    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"in.bmp"});
                }
                std::remove(dir.file(output).c_str());
            }
            if (c.expected == IMG_OK) {
                EXPECT_EQ(outputs[1], outputs[0]);
            }
        }
    }
}

// The streamed conversion of input as choice asks, into a file named
// name: its result code, and its output in out.
int streamedAs(TempDir& dir, const Bytes& input, const Adjustment& adjustment, const StreamSettings& settings,
               const OutputChoice& choice, const char* name, Bytes* out) {
    writeBytes(dir.file("in.bmp"), input);
    PictureStream picture;
    int result = picture.open(dir.file("in.bmp").c_str());
    if (result == IMG_OK) result = picture.convert(dir.file(name).c_str(), REPLACE_ANY, adjustment, settings, choice);
    picture.release();
    out->clear();
    if (result == IMG_OK) *out = readBytes(dir.file(name));
    return result;
}

// The 24-bit pixels of a BMP file as the program loads it.
Bytes loadedPixels(TempDir& dir, const Bytes& file) {
    writeBytes(dir.file("loaded.bmp"), file);
    DibImage image;
    Bytes pixels;
    if (image.load(dir.file("loaded.bmp").c_str()) == IMG_OK)
        pixels.assign(image.pixels, image.pixels + dibStride(image.width, 24) * static_cast<uint32_t>(image.height));
    image.release();
    return pixels;
}

// Kept indexed (--keep-palette), every 8-bit variant, odd widths both
// ways up and long RLE8 streams give the same bytes in either format
// whatever the cut, the threads and where the stream's chunks end (a PNG
// output visits an RLE8 picture's bands from the top); the BMP output
// loads as the 24-bit output's pixels.
TEST(PictureStream, KeptPalettesDoNotDependOnTheCut) {
    std::vector<Bytes> inputs;
    for (const BmpVariant& v : BMP_VARIANTS)
        if (v.bits == 8) inputs.push_back(writeVariant(v));
    Bytes greys;
    for (int i = 0; i < 256; ++i) greys.insert(greys.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    for (int32_t width : {1, 3, 5}) {
        Bytes file = bmpFile(width, 9, 8, greys, variedRows(width, 9, 8));
        inputs.push_back(file);
        putLe32(file, 22, static_cast<uint32_t>(-9));
        inputs.push_back(file);
    }
    inputs.push_back(longRle8File(300, 40));
    inputs.push_back(longRle8File(200, 40));
    const StreamSettings whole = {STREAM_MEMORY_BYTES, 1, 0, 0, 0};
    std::vector<StreamSettings> cuts(std::begin(CUTS), std::end(CUTS));
    for (uint32_t chunk : {RLE8_LEAST_CHUNK_BYTES, RLE8_LEAST_CHUNK_BYTES + 5, RLE8_LEAST_CHUNK_BYTES + 77})
        cuts.push_back({STREAM_MEMORY_BYTES, 2, 1, chunk, 0});
    TempDir dir;
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (const Adjustment& adjustment : {TURN, NONE}) {
            SCOPED_TRACE(testing::Message() << "input " << i << ", adjusted " << adjustment.on);
            Bytes plain;
            ASSERT_EQ(streamed(dir, inputs[i], adjustment, whole, &plain), IMG_OK);
            for (PictureFormat format : {PICTURE_BMP, PICTURE_PNG}) {
                const OutputChoice kept = {format, PNG_DEFAULT_LEVEL, true};
                const char* name = format == PICTURE_PNG ? "kept.png" : "kept.bmp";
                Bytes expected;
                ASSERT_EQ(streamedAs(dir, inputs[i], adjustment, whole, kept, name, &expected), IMG_OK);
                if (format == PICTURE_BMP) {
                    EXPECT_EQ(expected[28], 8);
                    EXPECT_EQ(loadedPixels(dir, expected), Bytes(plain.begin() + 54, plain.end() - 4));
                }
                for (const StreamSettings& cut : cuts) {
                    SCOPED_TRACE(testing::Message() << name << ", threads " << cut.threads << ", rows "
                                                    << cut.maxBandRows << ", chunk " << cut.rle8ChunkBytes);
                    Bytes out;
                    ASSERT_EQ(streamedAs(dir, inputs[i], adjustment, cut, kept, name, &out), IMG_OK);
                    EXPECT_EQ(out, expected);
                }
            }
        }
    }
}

// A PNG output takes any height a picture has: libpng's own limit of a
// million rows is for the files it reads. A picture a row taller, adjusted
// into a PNG, comes back from it as the BMP of the same rows adjusted.
TEST(PictureStream, PngOutputsTakeMoreThanAMillionRows) {
    TempDir dir;
    const Bytes input = colourfulBmp24(1, 1000001);
    writeBytes(dir.file("in.bmp"), input);
    const StreamSettings settings = {STREAM_MEMORY_BYTES, 2, 0, 0, 0};
    struct Step {
        const char* from;
        const char* to;
        PictureFormat format;
        const Adjustment& adjustment;
    };
    const Step steps[] = {{"in.bmp", "out.png", PICTURE_PNG, TURN},
                          {"out.png", "back.bmp", PICTURE_BMP, NONE},
                          {"in.bmp", "out.bmp", PICTURE_BMP, TURN}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to);
        PictureStream picture;
        ASSERT_EQ(picture.open(dir.file(step.from).c_str()), IMG_OK);
        EXPECT_EQ(picture.convert(dir.file(step.to).c_str(), REPLACE_ANY, step.adjustment, settings, {step.format, 1}),
                  IMG_OK);
        picture.release();
    }
    EXPECT_EQ(readBytes(dir.file("back.bmp")), readBytes(dir.file("out.bmp")));
}

}  // namespace

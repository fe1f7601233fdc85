/*
 * Checks how DibImage::load turns whole BMP files of 8, 16, 24 and 32 bits, plain, RLE8 or bit
 * fields, into one bottom-up 24-bit buffer, and which code it returns for files it refuses. Each
 * test builds a file in memory, often patching header fields by offset; the fixture writes it to a
 * temporary folder, loads it into its one DibImage and compares pixels, sizes and kept file bytes.
 * That image lives through a whole test, so a later load meets what an earlier one left, and some
 * tests rest on this.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/result_codes.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

// A 3 × 2 RLE8 picture's stream and the pixels it must give, bottom row
// first.
struct Rle8Case {
    const char* what;
    Bytes stream;
    // Indexed by buffer row, then x; each entry is one pixel's blue, green and red, the order
    // pixelAt returns.
    Bytes rows[2][3];
};

// Googletest makes a new fixture for each test, so image starts empty there, but it is not
// released between two loads of the same test.
class BmpReader : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the image's buffers are given back however the test body
    // ended.
    void TearDown() override { image.release(); }

    // Overwrites the same in.bmp each time and returns load's code, leaving the caller to judge
    // it, since refusals are tested through here as well.
    int load(const Bytes& file) {
        const std::string path = dir.file("in.bmp");
        writeBytes(path, file);
        return image.load(path.c_str());
    }

    // Blue, green, red of pixel x in buffer row y (bottom row 0).
    Bytes pixelAt(int32_t x, int32_t y) const {
        const uint8_t* p = image.pixels + y * dibStride(image.width, 24) + 3 * x;
        return {p[0], p[1], p[2]};
    }

    // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next case;
    // c.what tells the cases apart in the output.
    void expectRle8Picture(const Bytes& palette, const Rle8Case& c) {
        Bytes file = bmpFile(3, 2, 8, palette, c.stream);
        putLe32(file, 30, 1);  // RLE8
        ASSERT_EQ(load(file), IMG_OK) << c.what;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(x, y), c.rows[y][x]) << c.what << " at " << x << "," << y;
        // Three pixels fill bytes 0 to 8 of a 12-byte row, so byte 9 is the first padding byte of
        // the bottom row.
        EXPECT_EQ(image.pixels[9], 0) << "row padding stays zero";
    }

    TempDir dir;
    DibImage image;
};

// Low byte first, as BMP stores its words: 0x7C00 becomes 00 7C.
Bytes le16Words(std::initializer_list<uint16_t> words) {
    Bytes out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

}  // namespace

TEST_F(BmpReader, EightBitLooksUpPaletteAtOffset54) {
    const Bytes palette = {1, 2, 3, 0, 40, 50, 60, 0, 200, 210, 220, 0};
    // Width 3: source stride 4, last byte is padding.
    const Bytes rows = {2, 0, 1, 0xEE, 1, 1, 2, 0xEE};
    // The padding must not be looked up: 0xEE as an index would name offset 54 + 4 × 238 = 1006 of
    // a 74-byte file.
    ASSERT_EQ(load(bmpFile(3, 2, 8, palette, rows)), IMG_OK);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // 3 pixels × 3 bytes round up to a stride of 12, times two rows; the file's own rows take only
    // 4 bytes each.
    EXPECT_EQ(image.pixelBytes, 24u);
    EXPECT_EQ(pixelAt(0, 0), (Bytes{200, 210, 220}));
    EXPECT_EQ(pixelAt(1, 0), (Bytes{1, 2, 3}));
    EXPECT_EQ(pixelAt(2, 0), (Bytes{40, 50, 60}));
    EXPECT_EQ(pixelAt(2, 1), (Bytes{200, 210, 220}));
    // Destination padding of converted depths is zero.
    EXPECT_EQ(image.pixels[9], 0);
    EXPECT_EQ(image.pixels[10], 0);
    EXPECT_EQ(image.pixels[11], 0);
}

TEST_F(BmpReader, EightBitIgnoresClrUsedAndReadsPastAShortPalette) {
    // Sixteen entries, then the rows. Index 17 names offset 54 + 68, which is
    // inside the row bytes: the reader takes those bytes as they are.
    Bytes palette(16 * 4, 0);
    // One index and three padding bytes a row. rows[4] serves twice: as the index of the middle
    // row and as the blue of entry 17.
    Bytes rows = {17, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    Bytes file = bmpFile(1, 3, 8, palette, rows);
    putLe32(file, 46, 16);  // biClrUsed
    ASSERT_EQ(load(file), IMG_OK);
    // Entry 17 starts at file offset 122 = rows[4].
    EXPECT_EQ(pixelAt(0, 0), (Bytes{9, 8, 7}));
}

TEST_F(BmpReader, SixteenBitIsFiveFiveFiveWithoutScaling) {
    // Width 3: stride 8, two padding bytes per row.
    Bytes rows = le16Words({0xFFFF, 0x7C00, 0x8000, 0xABCD});
    // 0x0421 has the lowest bit of each channel set, and 1 << 3 gives 8. Above, 31 << 3 gives 248,
    // not 255, and 0x8000 gives black because the top bit belongs to no channel.
    Bytes row2 = le16Words({0x03E0, 0x001F, 0x0421, 0x0000});
    rows.insert(rows.end(), row2.begin(), row2.end());
    ASSERT_EQ(load(bmpFile(3, 2, 16, {}, rows)), IMG_OK);
    EXPECT_EQ(pixelAt(0, 0), (Bytes{248, 248, 248}));
    EXPECT_EQ(pixelAt(1, 0), (Bytes{0, 0, 248}));
    EXPECT_EQ(pixelAt(2, 0), (Bytes{0, 0, 0}));
    EXPECT_EQ(pixelAt(0, 1), (Bytes{0, 248, 0}));
    EXPECT_EQ(pixelAt(1, 1), (Bytes{248, 0, 0}));
    EXPECT_EQ(pixelAt(2, 1), (Bytes{8, 8, 8}));
    EXPECT_EQ(image.pixels[9], 0);
}

TEST_F(BmpReader, SixteenBitFieldsWidenEachChannelFromItsOwnWidth) {
    // 5-6-5: white is 248, 252, 248; pure green keeps its sixth bit.
    const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
    // The masks for red, green and blue go where a palette would, right behind the 54 header
    // bytes. Read as 5-5-5, 0x07E0 would come out as 0, 248, 8.
    Bytes file = bmpFile(2, 1, 16, masks, le16Words({0xFFFF, 0x07E0}));
    putLe32(file, 30, 3);  // bit fields
    ASSERT_EQ(load(file), IMG_OK);
    EXPECT_EQ(pixelAt(0, 0), (Bytes{248, 252, 248}));
    EXPECT_EQ(pixelAt(1, 0), (Bytes{0, 252, 0}));
}

TEST_F(BmpReader, Rle8PixelsTheStreamNeverSetsTakeEntryZero) {
    const Bytes palette = {9, 8, 7, 0, 1, 2, 3, 0};
    const Bytes e0 = {9, 8, 7}, e1 = {1, 2, 3};
    // In the fourth case 2, 1 paints two pixels, 0, 0 goes up to row 1, the delta 0, 2, 1, 0 skips
    // its first pixel and 1, 1 paints the second; what was skipped keeps entry 0.
    const Rle8Case cases[] = {
        {"no data at all", {}, {{e0, e0, e0}, {e0, e0, e0}}},
        {"end of picture at once", {0, 1}, {{e0, e0, e0}, {e0, e0, e0}}},
        {"ends of line behind the last row", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {{e0, e0, e0}, {e0, e0, e0}}},
        {"run, end of line, delta, run", {2, 1, 0, 0, 0, 2, 1, 0, 1, 1}, {{e1, e1, e0}, {e0, e1, e0}}},
        {"absolute run with its padding, no end", {0, 3, 1, 0, 1, 0}, {{e1, e0, e1}, {e0, e0, e0}}},
    };
    for (const Rle8Case& c : cases) expectRle8Picture(palette, c);
}

// A run or absolute run that goes past the row's end paints the row to its
// end and drops the rest: the stream stays at the end of that row (it does
// not wrap into the next one) and goes on there, an absolute run's indices
// and padding consumed (read as a pair, the dropped 0 and the padding would
// end the line). Index 200 lies beyond the file's colour table.
TEST_F(BmpReader, Rle8RunsPastTheRowAreClippedToIt) {
    const Bytes palette = {9, 8, 7, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    const Bytes e0 = {9, 8, 7}, e1 = {1, 2, 3}, e2 = {4, 5, 6};
    // In the first case 5, 1 paints three pixels and drops two, and 0, 0 then leads to row 1,
    // where 1, 2 paints the first pixel. Had the run wrapped, row 1 would start with two e1 and
    // the end of line would leave the picture.
    const Rle8Case cases[] = {
        {"run past the row, end of line, run", {5, 1, 0, 0, 1, 2}, {{e1, e1, e1}, {e2, e0, e0}}},
        {"runs at the row's end drop every pixel", {3, 1, 2, 2, 1, 2, 0, 0, 1, 2}, {{e1, e1, e1}, {e2, e0, e0}}},
        {"odd absolute run past the row, its index and padding skipped",
         {1, 2, 0, 3, 1, 1, 0, 0, 0, 0, 1, 1},
         {{e2, e1, e1}, {e1, e0, e0}}},
        {"even absolute run past the row", {0, 4, 1, 2, 1, 2, 0, 0, 2, 2}, {{e1, e2, e1}, {e2, e2, e0}}},
        {"delta to the row's end, then a run", {0, 2, 3, 0, 2, 1, 0, 0, 1, 2}, {{e0, e0, e0}, {e2, e0, e0}}},
        {"run past the top row's end, no end of picture", {0, 2, 0, 1, 4, 2}, {{e0, e0, e0}, {e2, e2, e2}}},
        {"dropped indices are not looked up",
         {3, 1, 1, 200, 0, 3, 200, 200, 200, 0, 0, 0, 0, 1},
         {{e1, e1, e1}, {e0, e0, e0}}},
    };
    for (const Rle8Case& c : cases) expectRle8Picture(palette, c);
}

TEST_F(BmpReader, TwentyFourBitCopiesRowsWithTheirPadding) {
    Bytes rows(24);
    // No byte is zero, padding included, so the comparison shows that 24-bit padding is kept as it
    // is, unlike the zeroed padding of converted depths.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(load(bmpFile(3, 2, 24, {}, rows)), IMG_OK);
    ASSERT_EQ(image.pixelBytes, 24u);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 24), rows);
}

TEST_F(BmpReader, ThirtyTwoBitDropsTheFourthByte) {
    const Bytes rows = {10, 20, 30, 255, 1, 2, 3, 4};
    ASSERT_EQ(load(bmpFile(2, 1, 32, {}, rows)), IMG_OK);
    EXPECT_EQ(pixelAt(0, 0), (Bytes{10, 20, 30}));
    EXPECT_EQ(pixelAt(1, 0), (Bytes{1, 2, 3}));
    // Two pixels take 6 bytes of an 8-byte row; the last two are padding.
    EXPECT_EQ(image.pixels[6], 0);
    EXPECT_EQ(image.pixels[7], 0);
}

TEST_F(BmpReader, PatchesOnlyTheBitCountOfTheKeptInfoHeader) {
    Bytes file = bmpFile(1, 1, 8, {5, 6, 7, 0}, {0, 0, 0, 0});
    // 77 is not the real size of the rows, which is 4: the load neither refuses the value nor
    // corrects it.
    putLe32(file, 34, 77);           // biSizeImage
    putLe32(file, 46, 1);            // biClrUsed
    putLe32(file, 38, 2835);         // biXPelsPerMeter
    ASSERT_EQ(load(file), IMG_OK);
    ASSERT_NE(image.infoHeader, nullptr);
    // Both header pointers point into fileBytes, so they are valid only as long as that buffer,
    // and the patched bit count shows up in it.
    EXPECT_EQ(image.infoHeader, image.fileBytes + 14);
    EXPECT_EQ(image.fileHeader, image.fileBytes);
    EXPECT_EQ(bmp::readLe16(image.infoHeader + 14), 24);
    Bytes expected = file;
    // Offset 28 is the bit count, 14 bytes into the info header that starts at 14.
    putLe16(expected, 28, 24);
    EXPECT_EQ(Bytes(image.fileBytes, image.fileBytes + image.fileByteCount), expected);
}

TEST_F(BmpReader, RejectsSignatureAndDepth) {
    struct Case {
        Bytes file;
        int code;
    };
    Bytes oneBit = bmpFile(8, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {0xAA, 0, 0, 0});
    Bytes fourBit = bmpFile(2, 1, 4, Bytes(64, 0), {0x12, 0, 0, 0});
    Bytes notBm = bmpFile(1, 1, 24, {}, {1, 2, 3, 0});
    notBm[0] = 'M';
    notBm[1] = 'B';
    // The two-byte and shorter files show that the signature decides first: a lone "BM" counts as
    // damaged in the next test, not as another format.
    const Case cases[] = {
        {oneBit, IMG_BAD_DEPTH}, {fourBit, IMG_BAD_DEPTH}, {notBm, IMG_NOT_BMP},
        {{'P', 'K'}, IMG_NOT_BMP}, {{'B', 'X', 0, 0}, IMG_NOT_BMP},
        {{}, IMG_NOT_BMP},       {{'B'}, IMG_NOT_BMP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.file), c.code) << "file of " << c.file.size() << " bytes";
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST_F(BmpReader, DamagedFilesFailWithoutTouchingTheImage) {
    const Bytes good24 = colourfulBmp24(5, 4);  // stride 16, 64 bytes of rows
    const Bytes good8 = bmpFile(2, 2, 8, {1, 2, 3, 0, 4, 5, 6, 0}, {0, 1, 0, 0, 1, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    for (size_t cut : {2, 6, 10, 14, 18, 22, 26, 28, 30, 53})
        cases.push_back({"headers cut", Bytes(good24.begin(), good24.begin() + cut)});
    // Leaves 3 of the last row's 16 bytes, so pixels are missing and not just its one padding
    // byte.
    cases.push_back({"last row cut", Bytes(good24.begin(), good24.end() - 13)});
    cases.push_back({"no rows", Bytes(good24.begin(), good24.begin() + 54)});
    auto patched = [](Bytes file, size_t offset, uint32_t value) {
        putLe32(file, offset, value);
        return file;
    };
    cases.push_back({"bfOffBits past the end", patched(good24, 10, 5000)});
    // In 32 bits 0xFFFFFFF0 plus the 64 bytes of rows wraps to 48, which would seem to lie inside
    // the file.
    cases.push_back({"bfOffBits near 4 GiB", patched(good24, 10, 0xFFFFFFF0u)});
    cases.push_back({"zero width", patched(good24, 18, 0)});
    cases.push_back({"zero height", patched(good24, 22, 0)});
    cases.push_back({"negative width", patched(good24, 18, static_cast<uint32_t>(-5))});
    cases.push_back({"huge width", patched(good24, 18, 0x7FFFFFFF)});
    // The stride is 0x30000; times 0x10000 that is 0x300000000, which is 0 in 32 bits.
    cases.push_back({"stride times height wraps", patched(patched(good24, 18, 0x10000), 22, 0x10000)});
    cases.push_back({"huge height", patched(good24, 22, 0x7FFFFFFF)});
    // 178956971 pixels of 24-bit row are 4 bytes in 32-bit arithmetic.
    cases.push_back({"RLE8 rows whose size wraps 32 bits", claimingHead(178956971, 1, 8, 1)});
    Bytes badIndex = good8;
    // The colour table ends at 54 + 8 = 62, so this is the bottom row's first index.
    badIndex[62] = 200;  // entry 200 would start at offset 854 of a 70-byte file
    cases.push_back({"palette index past the end", badIndex});

    for (const Case& c : cases) {
        EXPECT_EQ(load(c.file), IMG_DAMAGED) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_EQ(image.pixelBytes, 0u) << c.what;
    }
}

TEST_F(BmpReader, AFailedLoadKeepsThePixelsOfTheLastGoodOne) {
    ASSERT_EQ(load(colourfulBmp24(3, 2)), IMG_OK);
    const Bytes before(image.pixels, image.pixels + image.pixelBytes);
    // Whole, it would be 54 + 7 × 24 = 222 bytes; at 100 the headers are complete and the rows are
    // not, so the load fails only on the missing rows.
    Bytes truncated = colourfulBmp24(7, 7);
    truncated.resize(100);
    EXPECT_EQ(load(truncated), IMG_DAMAGED);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.pixelBytes, 24u);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 24), before);
    // The failed file is what fileBytes holds now.
    EXPECT_EQ(image.fileByteCount, 100u);
}

TEST_F(BmpReader, MissingFileIsAFileError) {
    EXPECT_EQ(image.load(dir.file("absent.bmp").c_str()), IMG_FILE_ERROR);
    EXPECT_EQ(image.load(dir.path().c_str()), IMG_FILE_ERROR);  // a folder
    EXPECT_EQ(image.fileBytes, nullptr);
}

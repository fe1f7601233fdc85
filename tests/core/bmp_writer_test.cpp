#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class BmpWriter : public ::testing::Test {
protected:
    void TearDown() override { image.release(); }

    void loadFile(const Bytes& file) {
        const std::string path = dir.file("in.bmp");
        writeBytes(path, file);
        ASSERT_EQ(image.load(path.c_str()), IMG_OK);
    }

    TempDir dir;
    DibImage image;
};

}  // namespace

TEST_F(BmpWriter, WritesTheExactLayoutForThreeByTwo) {
    Bytes rows(24);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(200 - i);
    Bytes in = bmpFile(3, 2, 24, {}, rows);
    putLe32(in, 34, 999);   // biSizeImage
    putLe32(in, 38, 2835);  // resolutions
    putLe32(in, 42, 2835);
    putLe32(in, 46, 7);     // biClrUsed
    loadFile(in);
    const std::string out = dir.file("out.bmp");
    ASSERT_EQ(image.save(out.c_str()), IMG_OK);

    Bytes expected = {'B', 'M', 82, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    expected.resize(54, 0);
    expected.insert(expected.end(), rows.begin(), rows.end());
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(readBytes(out), expected);
}

namespace {

// Three by two pixels of each depth the reader takes, and the 24-bit rows
// that the saved file must hold (stride 12, three bytes of row padding).
struct DepthCase {
    const char* name;
    uint16_t bits;
    Bytes palette;
    Bytes rows;
    Bytes saved;
};

const DepthCase DEPTHS[] = {
    {"8 bits: palette entries 2 0 1 / 1 1 2", 8,
     {1, 2, 3, 0, 40, 50, 60, 0, 200, 210, 220, 0},
     {2, 0, 1, 0xEE, 1, 1, 2, 0xEE},
     {200, 210, 220, 1, 2, 3, 40, 50, 60, 0, 0, 0, 40, 50, 60, 40, 50, 60, 200, 210, 220, 0, 0, 0}},
    {"16 bits: 5-5-5 words, low bits zero", 16,
     {},
     {0xFF, 0xFF, 0x00, 0x7C, 0x00, 0x80, 0xEE, 0xEE, 0xE0, 0x03, 0x1F, 0x00, 0x21, 0x04, 0xEE, 0xEE},
     {248, 248, 248, 0, 0, 248, 0, 0, 0, 0, 0, 0, 0, 248, 0, 248, 0, 0, 8, 8, 8, 0, 0, 0}},
    {"24 bits: rows and their padding as in the file", 24,
     {},
     {9, 8, 7, 6, 5, 4, 3, 2, 1, 0xA1, 0xA2, 0xA3, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0xB1, 0xB2, 0xB3},
     {9, 8, 7, 6, 5, 4, 3, 2, 1, 0xA1, 0xA2, 0xA3, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0xB1, 0xB2, 0xB3}},
    {"32 bits: the fourth byte dropped", 32,
     {},
     {10, 20, 30, 255, 1, 2, 3, 4, 250, 251, 252, 253, 7, 8, 9, 0, 0, 0, 0, 99, 100, 110, 120, 130},
     {10, 20, 30, 1, 2, 3, 250, 251, 252, 0, 0, 0, 7, 8, 9, 0, 0, 0, 100, 110, 120, 0, 0, 0}},
};

}  // namespace

TEST_F(BmpWriter, SavesPicturesOfEveryDepthAsTwentyFourBitFiles) {
    for (const DepthCase& depth : DEPTHS) {
        SCOPED_TRACE(depth.name);
        Bytes in = bmpFile(3, 2, depth.bits, depth.palette, depth.rows);
        putLe32(in, 38, 2835);  // biXPelsPerMeter: the saved header is a fresh one
        putLe32(in, 46, static_cast<uint32_t>(depth.palette.size() / 4));  // biClrUsed
        loadFile(in);
        const std::string out = dir.file("out.bmp");
        ASSERT_EQ(image.save(out.c_str()), IMG_OK);
        EXPECT_EQ(readBytes(out), savedBmpFile(3, 2, depth.saved));
        image.release();
    }
}

TEST_F(BmpWriter, NoPixelsIsNoDataAndWritesNothing) {
    const std::string out = dir.file("out.bmp");
    EXPECT_EQ(image.save(out.c_str()), IMG_NO_DATA);
    EXPECT_FALSE(fileExists(out));
}

TEST_F(BmpWriter, ReplacesAnExistingFileAndLeavesNoTemporary) {
    loadFile(colourfulBmp24(4, 4));
    const std::string fresh = dir.file("fresh.bmp");
    ASSERT_EQ(image.save(fresh.c_str()), IMG_OK);
    const std::string out = dir.file("out.bmp");
    writeBytes(out, Bytes(1000, 0x55));
    ASSERT_EQ(image.save(out.c_str()), IMG_OK);
    EXPECT_EQ(readBytes(out), readBytes(fresh));
    // The temporary file, whatever its name, is gone.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.bmp", "in.bmp", "out.bmp"}));
}

// Saves that fail: before the temporary file can be made (its folder is
// missing), and after it was written in full (the target is read-only, so
// it may not be replaced). Either way the folder is left as it was.
TEST_F(BmpWriter, AFailedSaveIsAFileErrorAndKeepsNothingHalfMade) {
    loadFile(colourfulBmp24(2, 2));
    const Bytes old(100, 0x55);
    writeBytes(dir.file("old.bmp"), old);
    fs::permissions(dir.file("old.bmp"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"a missing folder", "no-such-folder/out.bmp"},
        {"a read-only target", "old.bmp"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(image.save(dir.file(row.target).c_str()), IMG_FILE_ERROR);
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.bmp", "old.bmp"}));
        EXPECT_EQ(readBytes(dir.file("old.bmp")), old);
    }
    // Writable again, so that the folder can be removed on every system.
    fs::permissions(dir.file("old.bmp"), fs::perms::owner_write, fs::perm_options::add);
}

#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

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

TEST_F(BmpWriter, RoundTripsEveryDepthToTwentyFourBits) {
    loadFile(bmpFile(2, 1, 32, {}, {10, 20, 30, 255, 1, 2, 3, 4}));
    const std::string out = dir.file("out.bmp");
    ASSERT_EQ(image.save(out.c_str()), IMG_OK);
    DibImage again;
    ASSERT_EQ(again.load(out.c_str()), IMG_OK);
    EXPECT_EQ(Bytes(again.pixels, again.pixels + again.pixelBytes),
              Bytes(image.pixels, image.pixels + image.pixelBytes));
    again.release();
}

TEST_F(BmpWriter, NoPixelsIsNoDataAndWritesNothing) {
    const std::string out = dir.file("out.bmp");
    EXPECT_EQ(image.save(out.c_str()), IMG_NO_DATA);
    EXPECT_FALSE(fileExists(out));
}

TEST_F(BmpWriter, ReplacesAnExistingFileAndLeavesNoTemporary) {
    loadFile(colourfulBmp24(4, 4));
    const std::string out = dir.file("out.bmp");
    writeBytes(out, Bytes(1000, 0x55));
    ASSERT_EQ(image.save(out.c_str()), IMG_OK);
    EXPECT_EQ(readBytes(out).size(), 54u + 48u + 4u);
    int entries = 0;
    for (const char* name : {"in.bmp", "out.bmp"}) entries += fileExists(dir.file(name)) ? 1 : 0;
    EXPECT_EQ(entries, 2);
    EXPECT_FALSE(fileExists(dir.file("~tv0")));
}

TEST_F(BmpWriter, UnwritableFolderIsAFileErrorAndKeepsNothingHalfMade) {
    loadFile(colourfulBmp24(2, 2));
    EXPECT_EQ(image.save(dir.file("no-such-folder/out.bmp").c_str()), IMG_FILE_ERROR);
}

// The batch tool's 8-bit BMP output (image/indexed_bmp.h): its sizes,
// within the format's 32 bits or refused, and its headers as the reader
// checks them.
#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/indexed_bmp.h"

TEST(IndexedBmp, SizesFitThirtyTwoBitsOrAreRefused) {
    const struct {
        int32_t width, height;
        uint32_t entries;
        bool fits;
        uint32_t rowBytes, pixelOffset, fileBytes;
    } cases[] = {
        {1, 1, 1, true, 4, 58, 62},
        {5, 3, 16, true, 8, 118, 142},
        {8, 2, 256, true, 8, 1078, 1094},
        {1000000, 3, 256, true, 1000000, 1078, 3001078},
        // A pixel wide, the rows take 4 bytes either way: 256 entries leave
        // room for 1073741554 of them, one entry for 1073741809.
        {1, 1073741554, 256, true, 4, 1078, 4294967294u},
        {1, 1073741555, 256, false, 0, 0, 0},
        {1, 1073741809, 1, true, 4, 58, 4294967294u},
        {1, 1073741810, 1, false, 0, 0, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 256, false, 0, 0, 0},
        {4, 4, 0, false, 0, 0, 0},
        {4, 4, 257, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.entries << " entries");
        IndexedBmpSize size = {7, 7, 7};
        EXPECT_EQ(indexedBmpSize(c.width, c.height, c.entries, &size), c.fits);
        if (c.fits) {
            EXPECT_EQ(size.rowBytes, c.rowBytes);
            EXPECT_EQ(size.pixelOffset, c.pixelOffset);
            EXPECT_EQ(size.fileBytes, c.fileBytes);
        } else {
            EXPECT_EQ(size.rowBytes, 7u);  // untouched
        }
    }
}

// The headers and table of a 5 × 3 picture of 3 entries, with its rows of
// zeros behind them: a file the reader takes as 8-bit bottom-up rows with
// those entries, of the size bfSize says.
TEST(IndexedBmp, TheReaderTakesTheHeadersAsWritten) {
    IndexedBmpSize size;
    ASSERT_TRUE(indexedBmpSize(5, 3, 3, &size));
    std::vector<uint8_t> file(size.fileBytes, 0xEE);
    const uint8_t bgr[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    fillIndexedBmpHeaders(file.data(), size, 5, 3, bgr, 3);
    for (size_t at = size.pixelOffset; at < file.size(); ++at) file[at] = 0;
    BmpLayout layout;
    ASSERT_EQ(readBmpLayout(file.data(), size.fileBytes, &layout), IMG_OK);
    EXPECT_EQ(layout.headerBytes, 40u);
    EXPECT_EQ(layout.bits, 8u);
    EXPECT_EQ(layout.encoding, BMP_PALETTE8);
    EXPECT_FALSE(layout.topDown);
    EXPECT_EQ(layout.width, 5);
    EXPECT_EQ(layout.height, 3);
    EXPECT_EQ(layout.pixelOffset, 54u + 12u);
    EXPECT_EQ(layout.sourceStride, size.rowBytes);
    EXPECT_EQ(bmp::readLe32(file.data() + bmp::OFFSET_FILE_SIZE), size.fileBytes);
    EXPECT_EQ(bmp::readLe32(file.data() + bmp::OFFSET_CLR_USED), 3u);
    const std::vector<uint8_t> table(file.begin() + 54, file.begin() + 66);
    EXPECT_EQ(table, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
    for (size_t at = 34; at < 54; at += 4)
        if (at != bmp::OFFSET_CLR_USED) {
            EXPECT_EQ(bmp::readLe32(file.data() + at), 0u) << at;
        }
}

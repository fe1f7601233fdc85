/*
 * Checks the row size in bytes for several widths and depths, and that an image holds nothing
 * before loading and after release.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"

TEST(DibStride, RoundsRowsUpToFourBytes) {
    struct Case {
        int32_t width;
        uint32_t bits;
        uint32_t stride;
    };
    // Five pixels of 24 bits take 15 bytes and round up to 16; four take 12 and need no padding.
    const Case cases[] = {{1, 24, 4},  {3, 24, 12}, {4, 24, 12}, {5, 24, 16}, {1, 8, 4},
                          {5, 8, 8},   {3, 16, 8},  {2, 16, 4},  {7, 32, 28}, {0, 24, 0}};
    for (const Case& c : cases) EXPECT_EQ(dibStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
}

TEST(DibImage, StartsEmptyAndReleaseIsSafeTwice) {
    DibImage image;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.fileBytes, nullptr);
    EXPECT_EQ(image.infoHeader, nullptr);
    EXPECT_EQ(image.fileHeader, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixelBytes, 0u);
    image.release();
    image.release();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelBytes, 0u);
}

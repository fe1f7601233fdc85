// The header check's sizes: every row and buffer size of a picture it
// accepts fits 32 bits, exactly as dibStride computes it, whatever size the
// file claims.
#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"

namespace {

// A file that claims to be as large as a file the check reads can be, so
// that only the picture's own sizes decide.
const uint32_t CLAIMED_SIZE = 0xFFFFFFFFu;

int layoutOf(int32_t width, int32_t height, uint16_t bits, uint32_t compression, BmpLayout* layout) {
    const Bytes head = claimingHead(width, height, bits, compression);
    return readBmpLayout(head.data(), CLAIMED_SIZE, layout);
}

struct Depth {
    uint16_t bits;
    uint32_t compression;
    // The widest row whose length in bits, and the 24-bit image row's,
    // rounded up to whole 32-bit words, fit 32 bits.
    int32_t widest;
};

const Depth DEPTHS[] = {
    {8, 0, 178956969},   // the 24-bit image row: 24 × 178956969 + 31 < 2^32
    {8, 1, 178956969},   // RLE8
    {16, 0, 178956969},
    {24, 0, 178956969},
    {32, 0, 134217727},  // the file row: 32 × 134217727 + 31 = 2^32 - 1
};

}  // namespace

TEST(BmpLayout, TheWidestRowOfEachDepthHasItsExactStrides) {
    for (const Depth& d : DEPTHS) {
        SCOPED_TRACE(testing::Message() << d.bits << " bits, compression " << d.compression);
        BmpLayout layout;
        ASSERT_EQ(layoutOf(d.widest, 1, d.bits, d.compression, &layout), IMG_OK);
        const uint64_t pixelRow = (static_cast<uint64_t>(d.widest) * 24 + 31) / 32 * 4;
        const uint64_t fileRow = (static_cast<uint64_t>(d.widest) * d.bits + 31) / 32 * 4;
        EXPECT_EQ(layout.pixelStride, pixelRow);
        EXPECT_EQ(layout.pixelBytes, pixelRow);
        EXPECT_EQ(dibStride(layout.width, 24), pixelRow);
        if (d.compression == 0) {
            EXPECT_EQ(layout.sourceStride, fileRow);
        }
    }
}

// One pixel wider, and the widths at which the 32-bit products of rows
// wrap (to 4 bytes of image row at 178956971 pixels, to 0 and 4 bytes
// beyond), are refused before anything is sized from them.
TEST(BmpLayout, RowsWhoseSizesWouldWrapAreRefused) {
    for (const Depth& d : DEPTHS) {
        for (int32_t width : {d.widest + 1, 178956970, 178956971, 200000000, 357913942, 0x7FFFFFFF}) {
            SCOPED_TRACE(testing::Message() << d.bits << " bits, compression " << d.compression << ", width "
                                            << width);
            BmpLayout layout;
            EXPECT_EQ(layoutOf(width, 1, d.bits, d.compression, &layout), IMG_DAMAGED);
        }
    }
}

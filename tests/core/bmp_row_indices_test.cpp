// The row decoder's indices of an 8-bit file (BMP_PIXELS_INDICES): each
// pixel's index is the entry its 24-bit row looks up, the rows skipped by
// an RLE8 stream are entry 0, and a file is damaged for the indices exactly
// where it is for the 24-bit rows, whatever the bands.
#include <gtest/gtest.h>

#include <cstring>

#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_rows.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/bmp_variants.h"

namespace {

// The picture's rows decoded as pixels in bands of bandRows rows, bottom
// band first, from a window of the whole file: the rows, or empty when a
// band is damaged.
Bytes decoded(const Bytes& file, BmpRowPixels pixels, int32_t bandRows) {
    BmpLayout layout;
    if (readBmpLayout(file.data(), uint32_t(file.size()), &layout) != IMG_OK) return Bytes();
    const uint32_t stride = pixels == BMP_PIXELS_INDICES ? dibStride(layout.width, 8) : layout.pixelStride;
    Bytes rows(size_t(stride) * size_t(layout.height), 0xCC);
    BmpRowDecoder decoder;
    decoder.start(layout, file.data(), uint32_t(file.size()), pixels);
    decoder.setSource(file.data(), 0, uint32_t(file.size()));
    for (int32_t first = 0; first < layout.height; first += bandRows) {
        const int32_t end = first + bandRows < layout.height ? first + bandRows : layout.height;
        if (decoder.decodeRows(first, end, rows.data() + size_t(first) * stride, stride) != BMP_ROWS_DONE)
            return Bytes();
    }
    return rows;
}

// The 24-bit rows the indices give through the file's colour table.
Bytes lookedUp(const Bytes& file, const Bytes& indices) {
    BmpLayout layout;
    EXPECT_EQ(readBmpLayout(file.data(), uint32_t(file.size()), &layout), IMG_OK);
    const uint32_t stride = dibStride(layout.width, 8);
    Bytes rows(size_t(layout.pixelStride) * size_t(layout.height), 0xCC);
    for (int32_t y = 0; y < layout.height; ++y)
        for (int32_t x = 0; x < layout.width; ++x) {
            const uint8_t* entry = file.data() + layout.paletteOffset +
                                   layout.paletteEntryBytes * indices[size_t(y) * stride + size_t(x)];
            memcpy(&rows[size_t(y) * layout.pixelStride + 3 * size_t(x)], entry, 3);
        }
    return rows;
}

Bytes rle8File(int32_t width, int32_t height, const Bytes& palette, const Bytes& stream) {
    Bytes file = bmpFile(width, height, 8, palette, stream);
    putLe32(file, 30, 1);
    return file;
}

}  // namespace

TEST(BmpRowIndices, EachIndexIsTheEntryThe24BitRowLooksUp) {
    for (const BmpVariant& v : BMP_VARIANTS) {
        if (v.bits != 8) continue;
        const Bytes file = writeVariant(v);
        for (int32_t bandRows : {1, 3, 7}) {
            SCOPED_TRACE(testing::Message() << v.name << ", bands of " << bandRows);
            const Bytes indices = decoded(file, BMP_PIXELS_INDICES, bandRows);
            ASSERT_FALSE(indices.empty());
            EXPECT_EQ(lookedUp(file, indices), decoded(file, BMP_PIXELS_BGR, bandRows));
        }
    }
}

// An RLE8 stream that leaves pixels and rows to entry 0 gives index 0
// there and zero padding, over rows that held other bytes.
TEST(BmpRowIndices, PixelsAnRle8StreamSkipsAreIndexZero) {
    const Bytes palette = {9, 8, 7, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    // Row 0: 2 × index 1, a delta of 2 right and 1 up; row 1: index 2 from x 4; then the end.
    const Bytes file = rle8File(5, 3, palette, {2, 1, 0, 2, 2, 1, 1, 2, 0, 1});
    const Bytes indices = decoded(file, BMP_PIXELS_INDICES, 3);
    EXPECT_EQ(indices, (Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BmpRowIndices, FilesAreDamagedForIndicesWhereTheyAreForColours) {
    const Bytes palette = {9, 8, 7, 0, 1, 2, 3, 0};
    Bytes beyond = bmpFile(4, 2, 8, palette, Bytes(8, 1));
    beyond[54 + 8 + 6] = 4;  // the file's 70 bytes hold entries 0 to 3
    Bytes holds = beyond;
    holds[54 + 8 + 6] = 3;
    const struct {
        const char* name;
        Bytes file;
        bool damaged;
    } cases[] = {
        {"an uncompressed index beyond the file", beyond, true},
        {"an uncompressed index of the file's last entry", holds, false},
        {"a run of an index beyond the file", rle8File(4, 2, palette, {3, 9, 0, 1}), true},
        {"an absolute run through an index beyond the file", rle8File(4, 2, palette, {0, 3, 1, 0, 9, 0, 0, 1}), true},
        {"a run of the last entry the file holds (its 66 bytes: 0 to 2)", rle8File(4, 2, palette, {3, 2, 0, 1}), false},
        {"a delta out of the picture", rle8File(4, 2, palette, {0, 2, 5, 0, 0, 1}), true},
        {"a run behind the last row", rle8File(4, 2, palette, {0, 0, 0, 0, 1, 1, 0, 1}), true},
        {"a pair cut by the end of the file", rle8File(4, 2, palette, {2, 1, 0}), true},
        {"no entry in the file", rle8File(4, 2, {}, {0, 1}), true},
    };
    for (const auto& c : cases) {
        for (int32_t bandRows : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", bands of " << bandRows);
            const Bytes colours = decoded(c.file, BMP_PIXELS_BGR, bandRows);
            const Bytes indices = decoded(c.file, BMP_PIXELS_INDICES, bandRows);
            EXPECT_EQ(colours.empty(), c.damaged);
            EXPECT_EQ(indices.empty(), c.damaged);
            if (!c.damaged) {
                EXPECT_EQ(lookedUp(c.file, indices), colours);
            }
        }
    }
}

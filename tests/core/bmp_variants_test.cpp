// Every variant of the format that the reader takes, written from one known
// picture by the tests' own writer, loads to exactly that picture's pixels.
#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_variants.h"
#include "support/temp_dir.h"

TEST(BmpVariants, EachLoadsToThePictureAsPlain24Bit) {
    TempDir dir;
    for (const BmpVariant& v : BMP_VARIANTS) {
        SCOPED_TRACE(v.name);
        const Bytes file = writeVariant(v);
        const std::string path = dir.file(std::string(v.name) + ".bmp");
        writeBytes(path, file);
        DibImage image;
        ASSERT_EQ(image.load(path.c_str()), IMG_OK);
        EXPECT_EQ(image.width, variantWidth());
        EXPECT_EQ(image.height, variantHeight());
        const Bytes plain = plainVariant(v);
        ASSERT_EQ(image.pixelBytes, plain.size() - 54);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.pixelBytes), Bytes(plain.begin() + 54, plain.end()));
        // The kept file differs from the one read only in its bit count.
        Bytes patched = file;
        putLe16(patched, v.headerBytes == 12 ? 24 : 28, 24);
        EXPECT_EQ(Bytes(image.fileBytes, image.fileBytes + image.fileByteCount), patched);
        EXPECT_EQ(image.infoHeader, image.fileBytes + 14);
        image.release();
    }
}

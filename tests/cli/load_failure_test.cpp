// Files the reader refuses, one row each: the result code of the load, and
// the cause the batch tool prints for it.
#include <gtest/gtest.h>

#include <initializer_list>

#include "cli/load_failure.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_variants.h"
#include "support/temp_dir.h"

namespace {

// One little-endian overwrite in a file image, with offset counted from the start of the file.
// When bytes is 2, only the low 16 bits of value are written.
struct Patch {
    size_t offset;
    uint32_t value;
    int bytes;  // 2 or 4
};

// Works on its own copy of file, so one base variant can serve many rows. Patches are applied in
// the order given, and any size other than 2 writes four bytes. The file's length does not change,
// so the offsets must lie inside it.
Bytes patched(Bytes file, std::initializer_list<Patch> patches) {
    for (const Patch& p : patches) {
        if (p.bytes == 2) putLe16(file, p.offset, static_cast<uint16_t>(p.value));
        else putLe32(file, p.offset, p.value);
    }
    return file;
}

// Expects size to be below the file's length: a larger one would make resize append zero bytes
// instead of cutting.
Bytes cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// The RLE8 file with its pixel data replaced by stream.
Bytes rle8With(const Bytes& stream) {
    // Bytes 10 and 11 are the low half of the file header's pixel data offset. Cutting there keeps
    // the headers and the palette and drops the old stream. The upper two bytes are not read, so
    // this holds only for offsets below 65536. The size fields in the headers keep their old
    // values.
    Bytes file = variantFile("rle8");
    file.resize(file[10] | (file[11] << 8));
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// These offsets hold for a 14-byte file header followed by an info header: the bit count lies at
// 14 + 14 = 28 and the compression at 14 + 16 = 30. The OS/2 1.x header is laid out differently,
// so its row patches offset 24 directly.
Patch bits(uint16_t value) { return {28, value, 2}; }
Patch compression(uint32_t value) { return {30, value, 4}; }
Patch headerSize(uint32_t value) { return {14, value, 4}; }
// Masks follow a 40-byte info header, at 14 + 40 = 54, four bytes each: channel 2 is at 54 + 8 =
// 62.
Patch mask(int channel, uint32_t value) { return {54 + 4 * static_cast<size_t>(channel), value, 4}; }

// A row of the table: what names it in a failure's trace, file is the whole input, and code and
// cause are what the load and the tool must give for it.
struct Refusal {
    const char* what;
    Bytes file;
    int code;
    const char* cause;
};

// The RLE8 rows spell out streams in byte pairs. {0, 0} ends a row, {0, 2, x, y} moves right and
// up, {0, n} with n of 3 or more announces n literal pixels, and {n, v} repeats v n times. So the
// {0, 0}, {0, 2, 0, 6} row goes to row 1 and then to row 7, past a picture seven rows high, and
// {0, 5, 1, 2} promises five pixels but holds two.
std::vector<Refusal> refusals() {
    // Most rows change a single field of a valid variant, so that the refusal can be traced to
    // that field. Where two rules could apply, a second patch settles which is met: RLE4 with 4
    // bits is refused for its depth, RLE4 with 8 bits for its compression.
    const Bytes info8 = variantFile("info-8"), info24 = variantFile("info-24");
    const Bytes os2v2 = variantFile("os2v2-24"), fields565 = variantFile("info-16-565");
    // Shared by the rows that expect IMG_DAMAGED: the cause does not tell a cut header from a bad
    // stream. The height 0x80000000 is among them because its magnitude does not fit a signed
    // 32-bit number.
    const char* damaged = "damaged or truncated";
    return {
        {"text", {'h', 'e', 'l', 'l', 'o'}, IMG_NOT_BMP, "not a BMP or PNG file"},
        {"header size 20", patched(info24, {headerSize(20)}), IMG_BAD_HEADER, "unsupported header size 20"},
        {"short OS/2 2.x header", patched(info24, {headerSize(16)}), IMG_BAD_HEADER, "unsupported header size 16"},
        {"header size 60", patched(info24, {headerSize(60)}), IMG_BAD_HEADER, "unsupported header size 60"},
        {"JPEG inside", patched(info24, {bits(0), compression(4)}), IMG_BAD_COMPRESSION, "unsupported compression JPEG"},
        {"PNG inside", patched(info24, {bits(0), compression(5)}), IMG_BAD_COMPRESSION, "unsupported compression PNG"},
        {"1 bit", patched(info24, {bits(1)}), IMG_BAD_DEPTH, "unsupported bit depth 1 (8, 16, 24 and 32 are supported)"},
        {"64 bits", patched(info24, {bits(64)}), IMG_BAD_DEPTH, "unsupported bit depth 64 (8, 16, 24 and 32 are supported)"},
        {"OS/2 1.x, 4 bits", patched(variantFile("os2v1-8"), {{24, 4, 2}}), IMG_BAD_DEPTH, "unsupported bit depth 4 (8, 16, 24 and 32 are supported)"},
        {"RLE4, 4 bits", patched(info8, {bits(4), compression(2)}), IMG_BAD_DEPTH, "unsupported bit depth 4 (8, 16, 24 and 32 are supported)"},
        {"RLE4, 8 bits", patched(info8, {compression(2)}), IMG_BAD_COMPRESSION, "unsupported compression RLE4"},
        {"RLE8, 24 bits", patched(info24, {compression(1)}), IMG_BAD_COMPRESSION, "unsupported compression RLE8 with 24 bits per pixel"},
        {"bit fields, 8 bits", patched(info8, {compression(3)}), IMG_BAD_COMPRESSION, "unsupported compression bit fields with 8 bits per pixel"},
        {"bit fields, 24 bits", patched(info24, {compression(3)}), IMG_BAD_COMPRESSION, "unsupported compression bit fields with 24 bits per pixel"},
        {"OS/2 2.x Huffman", patched(os2v2, {compression(3)}), IMG_BAD_COMPRESSION, "unsupported compression Huffman 1D"},
        {"OS/2 2.x RLE24", patched(os2v2, {compression(4)}), IMG_BAD_COMPRESSION, "unsupported compression RLE24"},
        {"CMYK", patched(info24, {compression(11)}), IMG_BAD_COMPRESSION, "unsupported compression CMYK"},
        {"compression 7", patched(info24, {compression(7)}), IMG_BAD_COMPRESSION, "unsupported compression 7"},
        {"top-down RLE8", patched(variantFile("rle8"), {{22, static_cast<uint32_t>(-7), 4}}), IMG_BAD_COMPRESSION, "unsupported compression RLE8 in a top-down file"},
        {"masks empty", patched(fields565, {mask(0, 0), mask(1, 0), mask(2, 0)}), IMG_BAD_MASKS, "unsupported bit fields: every mask is empty"},
        {"masks overlap", patched(fields565, {mask(1, 0x0FE0)}), IMG_BAD_MASKS, "unsupported bit fields: masks overlap"},
        {"mask in pieces", patched(fields565, {mask(2, 0x0015)}), IMG_BAD_MASKS, "unsupported bit fields: a mask is not one run of bits"},
        {"16-bit mask above bit 15", patched(fields565, {mask(0, 0x1F0000)}), IMG_BAD_MASKS, "unsupported bit fields: a mask above bit 15 in a 16-bit file"},
        {"V5 header cut", cut(variantFile("v5-32-bgra"), 100), IMG_DAMAGED, damaged},
        {"masks cut", cut(fields565, 60), IMG_DAMAGED, damaged},
        {"OS/2 1.x header cut", cut(variantFile("os2v1-8"), 20), IMG_DAMAGED, damaged},
        {"most negative height", patched(info24, {{22, 0x80000000u, 4}}), IMG_DAMAGED, damaged},
        {"V4 palette index past the end", patched(variantFile("v4-8"), {{14 + 108 + 64, 0xFA, 2}}), IMG_DAMAGED, damaged},
        {"RLE8 delta past the right", rle8With({0, 2, 14, 0}), IMG_DAMAGED, damaged},
        {"RLE8 delta past the right behind a run clipped to the row", rle8With({14, 1, 0, 2, 1, 0}), IMG_DAMAGED, damaged},
        {"RLE8 absolute run past the row, cut", rle8With({10, 1, 0, 5, 1, 2, 3}), IMG_DAMAGED, damaged},
        {"RLE8 delta past the top", rle8With({0, 0, 0, 2, 0, 6}), IMG_DAMAGED, damaged},
        {"RLE8 run behind the last row", rle8With({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}), IMG_DAMAGED, damaged},
        {"RLE8 absolute run cut", rle8With({0, 5, 1, 2}), IMG_DAMAGED, damaged},
        {"RLE8 half a pair", rle8With({2, 3, 1}), IMG_DAMAGED, damaged},
        {"RLE8 delta cut", rle8With({0, 2, 1}), IMG_DAMAGED, damaged},
        {"RLE8 index past the end", rle8With({1, 200}), IMG_DAMAGED, damaged},
    };
}

}  // namespace

TEST(LoadFailure, EachRefusalHasItsCodeAndCause) {
    TempDir dir;
    const std::string path = dir.file("in.bmp");
    // The rows share one path, each overwriting the file of the row before, and a fresh DibImage
    // per row keeps state from carrying over.
    for (const Refusal& r : refusals()) {
        SCOPED_TRACE(r.what);
        writeBytes(path, r.file);
        DibImage image;
        EXPECT_EQ(image.load(path.c_str()), r.code);
        EXPECT_EQ(image.pixels, nullptr);
        // The cause is worked out from the file's bytes as well as the code, since details such as
        // "header size 20" are not in the code. It must therefore be asked for before release().
        // The checks are EXPECT, not ASSERT, so that a failing row still reaches release() and the
        // rows after it run.
        EXPECT_EQ(loadFailureCause(r.code, image.fileBytes, image.fileByteCount), r.cause);
        image.release();
    }
}

// These codes need no file bytes to be explained, so a null pointer with a count of 0 must be
// accepted for them.
TEST(LoadFailure, CausesWithoutAFile) {
    EXPECT_EQ(loadFailureCause(IMG_FILE_ERROR, nullptr, 0), "cannot open");
    EXPECT_EQ(loadFailureCause(IMG_NO_MEMORY, nullptr, 0), "out of memory");
    EXPECT_EQ(loadFailureCause(IMG_NOT_BMP, nullptr, 0), "not a BMP or PNG file");
}

// Reads that fail or come up short, with a fault put under the real system
// calls (support/read_fault.h): the system seam says how each read ended,
// and DibImage's load and the batch tool's streamed picture fail with
// IMG_READ_FAILED or IMG_FILE_CHANGED, whichever read it hits, leaving no
// output behind. The padding that a file leaves out of its last row is no
// fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/load_failure.h"
#include "cli/picture_stream.h"
#include "common/os.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/read_fault.h"
#include "support/temp_dir.h"

namespace {

const WriteRules REPLACE_ANY = {true, false};

const char* causeOf(int code) {
    switch (code) {
    case IMG_READ_FAILED: return "read error";
    case IMG_FILE_CHANGED: return "changed while it was read";
    default: return "";
    }
}

Bytes numbered(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// One read of a file of SEAM_FILE_BYTES bytes, just opened.
struct SeamCase {
    const char* what;
    bool atOffset;  // readFileAt from offset, else readFile from the start
    uint64_t offset;
    uint32_t size;
    ReadFaultKind fault;
    uint64_t faultAt;
    ReadResult result;
};

const uint32_t SEAM_FILE_BYTES = 1000;

const SeamCase SEAM_CASES[] = {
    {"the whole file", false, 0, 1000, READ_FAULT_NONE, 0, READ_DONE},
    {"one byte more than the file", false, 0, 1001, READ_FAULT_NONE, 0, READ_ENDED},
    {"at an offset, to the end", true, 600, 400, READ_FAULT_NONE, 0, READ_DONE},
    {"at an offset, past the end", true, 600, 401, READ_FAULT_NONE, 0, READ_ENDED},
    {"from the end", true, 1000, 1, READ_FAULT_NONE, 0, READ_ENDED},
    {"far beyond the end", true, 5000, 1, READ_FAULT_NONE, 0, READ_ENDED},
    {"an error ahead", false, 0, 1000, READ_FAULT_ERROR, 999, READ_FAILED},
    {"at an offset, an error ahead", true, 100, 800, READ_FAULT_ERROR, 500, READ_FAILED},
    {"at an offset, an error behind", true, 0, 500, READ_FAULT_ERROR, 500, READ_DONE},
    {"a cut ahead", false, 0, 1000, READ_FAULT_CUT, 10, READ_ENDED},
    {"at an offset, a cut ahead", true, 200, 800, READ_FAULT_CUT, 700, READ_ENDED},
};

TEST(ReadFault, TheSystemSeamSaysHowAReadEnded) {
    TempDir dir;
    const std::string path = dir.file("in.bin");
    const Bytes file = numbered(SEAM_FILE_BYTES);
    for (const SeamCase& c : SEAM_CASES) {
        SCOPED_TRACE(c.what);
        writeBytes(path, file);
        OsFile opened;
        uint64_t size = 0;
        ASSERT_EQ(openForRead(path.c_str(), &opened, &size), OPEN_DONE);
        ASSERT_TRUE(armReadFault(path, c.fault, c.faultAt));
        Bytes dest(c.size);
        const ReadResult result = c.atOffset ? readFileAt(opened, c.offset, dest.data(), c.size)
                                             : readFile(opened, dest.data(), c.size);
        const bool struck = readFaultStruck();
        disarmReadFault();
        closeFile(opened);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(struck, c.fault != READ_FAULT_NONE && c.result != READ_DONE);
        if (result == READ_DONE) {
            EXPECT_TRUE(std::equal(dest.begin(), dest.end(), file.begin() + static_cast<ptrdiff_t>(c.offset)));
        }
    }
}

struct LoadCase {
    const char* what;
    Bytes file;
    ReadFaultKind fault;
    uint64_t at;
    int code;
};

// 30 × 20 pixels, 24 bits: 54 bytes of headers and 1,840 of rows.
std::vector<LoadCase> loadCases() {
    const Bytes file = colourfulBmp24(30, 20);
    return {
        {"an error in the pixels", file, READ_FAULT_ERROR, 1000, IMG_READ_FAILED},
        {"an error at the first byte", file, READ_FAULT_ERROR, 0, IMG_READ_FAILED},
        {"an error at the last byte", file, READ_FAULT_ERROR, file.size() - 1, IMG_READ_FAILED},
        {"cut in the pixels", file, READ_FAULT_CUT, 1000, IMG_FILE_CHANGED},
        {"cut in the headers", file, READ_FAULT_CUT, 20, IMG_FILE_CHANGED},
        {"cut to nothing", file, READ_FAULT_CUT, 0, IMG_FILE_CHANGED},
    };
}

// A failed load keeps the picture loaded before and holds no part of the file.
TEST(ReadFault, ALoadFailsOnAReadErrorOrACut) {
    TempDir dir;
    const std::string before = dir.file("before.bmp"), path = dir.file("in.bmp");
    writeBytes(before, colourfulBmp24(3, 2));
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.what);
        DibImage image;
        ASSERT_EQ(image.load(before.c_str()), IMG_OK);
        const uint8_t* pixels = image.pixels;
        writeBytes(path, c.file);
        ASSERT_TRUE(armReadFault(path, c.fault, c.at));
        const int code = image.load(path.c_str());
        const bool struck = readFaultStruck();
        disarmReadFault();
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(struck);
        EXPECT_EQ(image.pixels, pixels);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.fileBytes, nullptr);
        EXPECT_EQ(loadFailureCause(code, image.fileBytes, image.fileByteCount), causeOf(code));
        image.release();
    }
}

Bytes topDown(Bytes file) {
    putLe32(file, 22, static_cast<uint32_t>(-static_cast<int32_t>(file[22] | file[23] << 8)));
    return file;
}

Bytes sixteenColours() {
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5), 0});
    return palette;
}

// 8 bits, palette indices 0..15 in every byte, padding too.
Bytes palette8(int32_t width, int32_t height) {
    Bytes rows(static_cast<size_t>(dibStride(width, 8)) * height);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i * 5 + i / 3) % 16);
    return bmpFile(width, height, 8, sixteenColours(), rows);
}

// RLE8: rows of eight runs, 18 bytes a row and 2 at the end, in chunks of
// RLE8_LEAST_CHUNK_BYTES.
Bytes rle8(int32_t width, int32_t height) {
    Bytes stream;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t run = 0; run < 8; ++run)
            stream.insert(stream.end(), {static_cast<uint8_t>(width / 8), static_cast<uint8_t>((y + run) % 16)});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    Bytes file = bmpFile(width, height, 8, sixteenColours(), stream);
    putLe32(file, 30, 1);
    return file;
}

// The file without the padding of its last row.
Bytes withoutLastPadding(Bytes file, size_t padding) {
    file.resize(file.size() - padding);
    return file;
}

// Where a streamed picture must fail: opening it reads its head, its first
// bmp::LAYOUT_BYTES; converting it reads the rest band by band.
enum StreamStep { FAILS_ON_OPEN, FAILS_IN_CONVERT, CONVERTS };

struct StreamCase {
    const char* what;
    Bytes file;
    ReadFaultKind fault;
    uint64_t at;
    StreamStep step;
    int code;
};

// Each way the batch tool reads a picture, with bands of two rows and
// faults beyond its head: 24-bit bottom-up rows straight into the band,
// 8-bit and top-down rows into a source buffer (a top-down file is read
// from its end), RLE8 in chunks; and the head itself.
std::vector<StreamCase> streamCases() {
    const Bytes direct = colourfulBmp24(40, 30);  // 54 + 30 rows of 120 bytes
    const Bytes rows8 = palette8(64, 40);         // 118 + 40 rows of 64 bytes
    const Bytes downward = topDown(direct);
    const Bytes runs = rle8(64, 100);             // 118 + 1,802
    const Bytes direct3 = withoutLastPadding(colourfulBmp24(3, 100), 3);  // rows of 9 + 3 bytes
    const Bytes rows5 = withoutLastPadding(palette8(5, 150), 3);          // rows of 5 + 3 bytes
    const uint64_t last3 = direct3.size() - 1, last5 = rows5.size() - 1;
    return {
        {"24 bits, an error in a later band", direct, READ_FAULT_ERROR, 54 + 120 * 17 + 5, FAILS_IN_CONVERT, IMG_READ_FAILED},
        {"24 bits, cut in a later band", direct, READ_FAULT_CUT, 54 + 120 * 17 + 5, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
        {"8 bits, an error in a later band", rows8, READ_FAULT_ERROR, 118 + 64 * 25 + 3, FAILS_IN_CONVERT, IMG_READ_FAILED},
        {"8 bits, cut in a later band", rows8, READ_FAULT_CUT, 118 + 64 * 25 + 3, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
        {"top-down, an error in the first band", downward, READ_FAULT_ERROR, 54 + 120 * 20 + 7, FAILS_IN_CONVERT, IMG_READ_FAILED},
        {"top-down, cut in the first band", downward, READ_FAULT_CUT, 54 + 120 * 20 + 7, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
        {"RLE8, an error in a later chunk", runs, READ_FAULT_ERROR, 118 + 1400, FAILS_IN_CONVERT, IMG_READ_FAILED},
        {"RLE8, cut in a later chunk", runs, READ_FAULT_CUT, 118 + 1400, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
        {"the head, an error", direct, READ_FAULT_ERROR, 0, FAILS_ON_OPEN, IMG_READ_FAILED},
        {"the head, cut", direct, READ_FAULT_CUT, 30, FAILS_ON_OPEN, IMG_FILE_CHANGED},
        {"24 bits without the last padding", direct3, READ_FAULT_NONE, 0, CONVERTS, IMG_OK},
        {"24 bits without the last padding, an error at its last byte", direct3, READ_FAULT_ERROR, last3, FAILS_IN_CONVERT, IMG_READ_FAILED},
        {"24 bits without the last padding, cut by its last byte", direct3, READ_FAULT_CUT, last3, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
        {"8 bits without the last padding", rows5, READ_FAULT_NONE, 0, CONVERTS, IMG_OK},
        {"8 bits without the last padding, cut by its last byte", rows5, READ_FAULT_CUT, last5, FAILS_IN_CONVERT, IMG_FILE_CHANGED},
    };
}

// What DibImage's load and save make of file: the batch tool's output with
// the adjustment off.
Bytes loadedAndSaved(const Bytes& file) {
    TempDir dir;
    writeBytes(dir.file("in.bmp"), file);
    DibImage image;
    Bytes saved;
    if (image.load(dir.file("in.bmp").c_str()) == IMG_OK && image.save(dir.file("out.bmp").c_str()) == IMG_OK)
        saved = readBytes(dir.file("out.bmp"));
    image.release();
    return saved;
}

const Bytes OLD_OUTPUT = {'o', 'l', 'd'};
const StreamSettings TWO_ROW_BANDS = {STREAM_MEMORY_BYTES, 2, 2, RLE8_LEAST_CHUNK_BYTES, 0};

// A failed picture leaves no output and no temporary file, and an older
// output as it was.
TEST(ReadFault, AStreamedPictureFailsOnAReadErrorOrACut) {
    for (const StreamCase& c : streamCases()) {
        for (bool oldOutput : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (oldOutput ? ", over an old output" : ""));
            TempDir dir;
            const std::string input = dir.file("in.bmp"), output = dir.file("out.bmp");
            writeBytes(input, c.file);
            if (oldOutput) writeBytes(output, OLD_OUTPUT);
            ASSERT_TRUE(armReadFault(input, c.fault, c.at));
            PictureStream picture;
            const int opened = picture.open(input.c_str());
            const int code = opened == IMG_OK ? picture.convert(output.c_str(), REPLACE_ANY, Adjustment{}, TWO_ROW_BANDS) : opened;
            const bool struck = readFaultStruck();
            disarmReadFault();
            picture.release();
            EXPECT_EQ(opened, c.step == FAILS_ON_OPEN ? c.code : IMG_OK);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(struck, c.fault != READ_FAULT_NONE);
            if (c.step == CONVERTS) {
                EXPECT_EQ(readBytes(output), loadedAndSaved(c.file));
                continue;
            }
            EXPECT_EQ(loadFailureCause(code, picture.head, picture.fileSize), causeOf(code));
            const std::vector<std::string> left = oldOutput ? std::vector<std::string>{"in.bmp", "out.bmp"}
                                                            : std::vector<std::string>{"in.bmp"};
            EXPECT_EQ(namesIn(dir.path()), left);
            if (oldOutput) {
                EXPECT_EQ(readBytes(output), OLD_OUTPUT);
            }
        }
    }
}

}  // namespace

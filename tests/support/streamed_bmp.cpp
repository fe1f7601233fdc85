/*
 * Writes a repeating colour pattern as a 24-bit BMP and checks a saved file against the same
 * pattern. patternRow computes any row from its number alone, so writer and checker each produce
 * the expected bytes without keeping a picture. The checker reads its file strictly forwards:
 * headers, rows, then the trailer.
 */
#include "support/streamed_bmp.h"

#include <cstdio>
#include <vector>

#include "image/dib_image.h"
#include "support/bmp_builder.h"

namespace {

const uint32_t HEADER_BYTES = 54;
const uint32_t TRAILER_BYTES = 4;

// The rows are written separately, so bfSize at offset 2 is set here to the size of the whole
// file.
Bytes headers(int32_t width, int32_t height, uint32_t fileSize) {
    Bytes header = bmpFile(width, height, 24, {}, {});
    putLe32(header, 2, fileSize);
    return header;
}

// The arithmetic is 32-bit: height must not be negative, and rows plus headers and trailer must
// stay below 4 GiB or the size wraps.
uint32_t rowsBytes(int32_t width, int32_t height) {
    return dibStride(width, 24) * static_cast<uint32_t>(height);
}

uint32_t le32(const uint8_t* p) {
    // The top byte is widened first, since shifting a value of 128 or more by 24 would overflow
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

PatternColours mixedColours() {
    PatternColours colours;
    for (int i = 0; i < PatternColours::COUNT; ++i) {
        // The casts keep the low eight bits: entry 3 gets blue 304 - 256 = 48, green 383 - 256 =
        // 127 and red 178.
        colours.bgr[i][0] = static_cast<uint8_t>(i * 97 + 13);
        colours.bgr[i][1] = static_cast<uint8_t>(i * 61 + 200);
        colours.bgr[i][2] = static_cast<uint8_t>(i * 29 + 91);
    }
    // Every ninth entry becomes a grey, from 0 at entry 0 through 36 at entry 9 to 252 at entry
    // 63.
    for (int i = 0; i < PatternColours::COUNT; i += 9) {
        const uint8_t grey = static_cast<uint8_t>(i * 4);
        colours.bgr[i][0] = colours.bgr[i][1] = colours.bgr[i][2] = grey;
    }
    return colours;
}

void patternRow(const PatternColours& colours, int32_t width, int32_t y, uint8_t* row) {
    const uint32_t stride = dibStride(width, 24);
    for (uint32_t i = 3 * static_cast<uint32_t>(width); i < stride; ++i) row[i] = 0;
    for (int32_t x = 0; x < width; ++x) {
        // Runs of three pixels share a colour, and each row starts five entries further on: x =
        // 190, y = 3 gives (63 + 15) % 64 = 14.
        const uint8_t* colour = colours.bgr[(x / 3 + 5 * y) % PatternColours::COUNT];
        row[3 * x] = colour[0];
        row[3 * x + 1] = colour[1];
        row[3 * x + 2] = colour[2];
    }
}

bool writePatternBmp24(const std::string& path, int32_t width, int32_t height,
                       const PatternColours& colours) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    const Bytes header = headers(width, height, HEADER_BYTES + rowsBytes(width, height));
    bool ok = fwrite(header.data(), 1, header.size(), out) == header.size();
    std::vector<uint8_t> row(dibStride(width, 24));
    for (int32_t y = 0; ok && y < height; ++y) {
        patternRow(colours, width, y, row.data());
        ok = fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    // fclose comes first so that the file is closed after a failed write too, and an error in its
    // last flush counts.
    return fclose(out) == 0 && ok;
}

std::string savedHeadersDifference(FILE* in, int32_t width, int32_t height) {
    // The trailer is counted here but not in writePatternBmp24, so a file straight from that
    // writer does not match.
    const uint32_t fileSize = HEADER_BYTES + rowsBytes(width, height) + TRAILER_BYTES;
    uint8_t header[HEADER_BYTES];
    if (fread(header, 1, HEADER_BYTES, in) != HEADER_BYTES) return "no headers";
    if (header[0] != 'B' || header[1] != 'M' || le32(header + 2) != fileSize ||
        le32(header + 10) != HEADER_BYTES || le32(header + 14) != 40 ||
        le32(header + 18) != static_cast<uint32_t>(width) || le32(header + 22) != static_cast<uint32_t>(height) ||
        header[26] != 1 || header[27] != 0 || header[28] != 24 || header[29] != 0 || le32(header + 30) != 0)
        return "headers differ";
    return "";
}

std::string patternFileDifference(const std::string& path, int32_t width, int32_t height,
                                  const PatternColours& colours) {
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return "cannot open " + path;
    // This leaves the file position at the first row, where the loop goes on reading.
    std::string difference = savedHeadersDifference(in, width, height);
    std::vector<uint8_t> expected(dibStride(width, 24)), actual(expected.size());
    for (int32_t y = 0; difference.empty() && y < height; ++y) {
        patternRow(colours, width, y, expected.data());
        if (fread(actual.data(), 1, actual.size(), in) != actual.size() || actual != expected)
            difference = "row " + std::to_string(y) + " differs";
    }
    // The spare byte detects a file that is too long: fread then returns 5 instead of 4.
    uint8_t trailer[TRAILER_BYTES + 1] = {};
    if (difference.empty() &&
        (fread(trailer, 1, sizeof trailer, in) != TRAILER_BYTES || trailer[0] || trailer[1] || trailer[2] || trailer[3]))
        difference = "the four trailing zero bytes are not the file's end";
    fclose(in);
    return difference;
}

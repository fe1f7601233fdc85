// tonvale_big_picture: the native half of scripts/test-big-picture.
//
//   tonvale_big_picture write PATH WIDTH HEIGHT
//       writes the pattern picture of streamed_bmp.h (24 bits, bottom-up),
//       one row at a time, so that a picture of gigabytes needs one row of
//       memory;
//   tonvale_big_picture check PATH WIDTH HEIGHT HUE SATURATION VALUE
//       checks that PATH is what tonvale-cli writes for that picture with
//       those settings: the size on disk, the headers, SAMPLE_ROWS rows
//       chosen evenly from the first to the last, each read by its position
//       and compared with the pattern's row put through the engine
//       (shiftRgbRow, the batch tool's own conversion), and the four zero
//       bytes at the end.
//
// Exit status 0 when the file was written or matches, 1 when not (with what
// differs first on standard error), 2 for a usage error.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "image/dib_image.h"
#include "support/streamed_bmp.h"

namespace {

const int SAMPLE_ROWS = 16;
const uint64_t HEADERS_BYTES = 54;
const uint64_t TRAILER_BYTES = 4;

struct Settings {
    int hue, saturation, value;
};

// Row y of the pattern as the engine leaves it with the settings (table
// set up for them and the picture, as tonvale-cli sets it up).
std::vector<uint8_t> expectedRow(const PatternColours& colours, int32_t width, int32_t y,
                                 const RgbShiftTable& table) {
    std::vector<uint8_t> row(dibStride(width, 24));
    patternRow(colours, width, y, row.data());
    shiftRgbRow(row.data(), static_cast<uint32_t>(width), table);
    return row;
}

// The rows compared: the first, the last and evenly between them.
std::vector<int32_t> sampleRows(int32_t height) {
    std::vector<int32_t> rows;
    const int count = height < SAMPLE_ROWS ? height : SAMPLE_ROWS;
    for (int i = 0; i < count; ++i)
        rows.push_back(count == 1 ? 0 : static_cast<int32_t>(static_cast<int64_t>(height - 1) * i / (count - 1)));
    return rows;
}

std::string sampledRowsDifference(FILE* in, int32_t width, int32_t height, const RgbShiftTable& table) {
    const PatternColours colours = mixedColours();
    const uint64_t stride = dibStride(width, 24);
    std::vector<uint8_t> actual(stride);
    for (int32_t y : sampleRows(height)) {
        const off_t at = static_cast<off_t>(HEADERS_BYTES + stride * static_cast<uint64_t>(y));
        if (fseeko(in, at, SEEK_SET) != 0 || fread(actual.data(), 1, actual.size(), in) != actual.size())
            return "row " + std::to_string(y) + " cannot be read";
        const std::vector<uint8_t> expected = expectedRow(colours, width, y, table);
        for (uint64_t i = 0; i < stride; ++i)
            if (actual[i] != expected[i])
                return "row " + std::to_string(y) + " differs first at byte " + std::to_string(i) + ": " +
                       std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
    }
    return "";
}

std::string savedFileDifference(const char* path, int32_t width, int32_t height, const Settings& settings) {
    struct stat status;
    if (stat(path, &status) != 0) return "no file";
    const uint64_t size = HEADERS_BYTES + static_cast<uint64_t>(dibStride(width, 24)) * height + TRAILER_BYTES;
    if (static_cast<uint64_t>(status.st_size) != size)
        return std::to_string(status.st_size) + " bytes instead of " + std::to_string(size);
    FILE* in = fopen(path, "rb");
    if (!in) return "cannot open it";
    std::string difference = savedHeadersDifference(in, width, height);
    RgbShiftTable table;
    table.setUp(makeHsvShift(settings.hue, settings.saturation, settings.value),
                static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    if (difference.empty()) difference = sampledRowsDifference(in, width, height, table);
    table.release();
    uint8_t trailer[TRAILER_BYTES] = {1};
    if (difference.empty() &&
        (fseeko(in, static_cast<off_t>(size - TRAILER_BYTES), SEEK_SET) != 0 ||
         fread(trailer, 1, TRAILER_BYTES, in) != TRAILER_BYTES || trailer[0] || trailer[1] || trailer[2] || trailer[3]))
        difference = "the last four bytes are not zero";
    fclose(in);
    return difference;
}

// A whole decimal number within low..high, or false.
bool number(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= low && *value <= high;
}

int usage() {
    fprintf(stderr, "usage: tonvale_big_picture write PATH WIDTH HEIGHT\n"
                    "       tonvale_big_picture check PATH WIDTH HEIGHT HUE SATURATION VALUE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Widths up to a million keep dibStride's 32-bit arithmetic exact; the
    // whole file, as bfSize counts it, must fit 32 bits too.
    long width = 0, height = 0;
    if (argc < 5 || !number(argv[3], 1, 1000000, &width) || !number(argv[4], 1, 0x7FFFFFFF, &height) ||
        HEADERS_BYTES + static_cast<uint64_t>(dibStride(static_cast<int32_t>(width), 24)) * height +
                TRAILER_BYTES > 0xFFFFFFFFu)
        return usage();
    const char* path = argv[2];
    if (argc == 5 && strcmp(argv[1], "write") == 0) {
        if (writePatternBmp24(path, static_cast<int32_t>(width), static_cast<int32_t>(height), mixedColours()))
            return 0;
        fprintf(stderr, "%s: cannot be written\n", path);
        return 1;
    }
    long hue = 0, saturation = 0, value = 0;
    if (argc == 8 && strcmp(argv[1], "check") == 0 && number(argv[5], 0, 359, &hue) &&
        number(argv[6], -100, 100, &saturation) && number(argv[7], -100, 100, &value)) {
        const Settings settings = {static_cast<int>(hue), static_cast<int>(saturation), static_cast<int>(value)};
        const std::string difference =
            savedFileDifference(path, static_cast<int32_t>(width), static_cast<int32_t>(height), settings);
        if (difference.empty()) return 0;
        fprintf(stderr, "%s: %s\n", path, difference.c_str());
        return 1;
    }
    return usage();
}

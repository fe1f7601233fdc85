// tonvale-cli --keep-palette, run as a user runs it: 8-bit BMPs of every
// kind the reader takes come out as 8-bit BMPs (or palette PNGs) with the
// input's indices and its colour table converted, whose colours are the
// 24-bit result's pixel by pixel; every other input as without the option;
// the same bytes whatever the jobs and bands; damaged files refused as
// without the option. The same tables run natively and, with
// tonvale-cli.exe, under Wine (cli/tool_run.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/png_batch.h"
#include "cli/tool_args.h"
#include "cli/tool_run.h"
#include "support/bmp_builder.h"
#include "support/bmp_variants.h"
#include "support/png_files.h"
#include "support/png_kinds.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A picture of indices, top row first, as hexadecimal digits ('.' in an
// RLE8 picture: a pixel the stream skips, which is entry 0).
typedef std::vector<std::string> Grid;

int digit(char c) { return c == '.' ? 0 : c <= '9' ? c - '0' : c - 'a' + 10; }

Bytes indicesOf(const Grid& grid) {
    Bytes indices;
    for (const std::string& row : grid)
        for (char c : row) indices.push_back(uint8_t(digit(c)));
    return indices;
}

// entries colours of 4 bytes each, every one of its own, entry 0 not black.
Bytes colourTable(int entries) {
    Bytes table;
    for (int i = 0; i < entries; ++i)
        table.insert(table.end(), {uint8_t(i * 53 + 17), uint8_t(255 - i * 37), uint8_t(i * 101 + 3), 0});
    return table;
}

// An uncompressed 8-bit file of grid, rows padded to 4 bytes, with a table
// of tableEntries colours and biClrUsed clrUsed.
Bytes palette8(const Grid& grid, int tableEntries, uint32_t clrUsed, bool topDown) {
    const int32_t width = int32_t(grid[0].size()), height = int32_t(grid.size());
    const size_t stride = (size_t(width) + 3) / 4 * 4;
    Bytes rows;
    for (int32_t i = 0; i < height; ++i) {
        const std::string& row = grid[size_t(topDown ? i : height - 1 - i)];
        for (char c : row) rows.push_back(uint8_t(digit(c)));
        rows.resize(rows.size() + stride - size_t(width), 0);
    }
    Bytes file = bmpFile(width, height, 8, colourTable(tableEntries), rows);
    putLe32(file, 46, clrUsed);
    if (topDown) putLe32(file, 22, uint32_t(-height));
    return file;
}

// An RLE8 file of grid: runs of one index encoded, three or more single
// indices as an absolute run, a skipped stretch as a delta, a row whose
// rest is skipped ended by an end of line; the skipped end of the picture
// left to the end of picture (or, without it, to the end of the data).
Bytes rle8(const Grid& grid, int tableEntries, uint32_t clrUsed, bool endOfPicture = true) {
    Bytes stream;
    const size_t height = grid.size();
    size_t last = 0;  // the top row with content, counted from the bottom
    for (size_t y = 0; y < height; ++y)
        if (grid[height - 1 - y].find_first_not_of('.') != std::string::npos) last = y;
    for (size_t y = 0; y <= last; ++y) {
        const std::string& row = grid[height - 1 - y];
        size_t x = 0;
        while (x < row.size()) {
            size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
            if (row[x] == '.') {
                if (row.find_first_not_of('.', x) == std::string::npos) break;
                stream.insert(stream.end(), {0, 2, uint8_t(run), 0});
            } else if (run >= 2) {
                stream.insert(stream.end(), {uint8_t(run), uint8_t(digit(row[x]))});
            } else {
                run = 1;
                while (x + run < row.size() && row[x + run] != '.' && row[x + run] != row[x + run - 1] &&
                       (x + run + 1 >= row.size() || row[x + run + 1] != row[x + run]))
                    ++run;
                if (run >= 3) {
                    stream.insert(stream.end(), {0, uint8_t(run)});
                    for (size_t k = 0; k < run; ++k) stream.push_back(uint8_t(digit(row[x + k])));
                    if (run & 1) stream.push_back(0);
                } else {
                    run = 1;
                    stream.insert(stream.end(), {1, uint8_t(digit(row[x]))});
                }
            }
            x += run;
        }
        if (y < last) stream.insert(stream.end(), {0, 0});
    }
    if (endOfPicture) stream.insert(stream.end(), {0, 1});
    Bytes file = bmpFile(int32_t(grid[0].size()), int32_t(height), 8, colourTable(tableEntries), stream);
    putLe32(file, 30, 1);
    putLe32(file, 46, clrUsed);
    return file;
}

// A 13 × 7 picture of the digits 0 to f with runs, singles and stretches
// of entry 0; with dots for its RLE8 form.
const Grid SIXTEEN = {
    "ff.......0000", "e............", "123456789abcd", "5555555555555",
    "1200000000034", ".............", "3333555124678",
};

// Indices through 9 in a table of 4: entries 4 to 9 are the bytes of the
// rows behind the table, which the reader looks up as colours.
const Grid BEYOND = {"012345", "987654", "333999", "000111"};

Grid dotted(Grid grid) {
    for (std::string& row : grid)
        for (char& c : row)
            if (c == '0') c = '.';
    return grid;
}

Grid wide(int32_t width, int32_t height) {
    Grid grid;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) row.push_back("0123456789abcdef"[(x * 7 + y * 3) % 16]);
        grid.push_back(row);
    }
    return grid;
}

// The indices of a variant's picture, from its uncompressed 40-byte file.
Bytes variantIndices() {
    const Bytes file = variantFile("info-8");
    const int32_t width = variantWidth(), height = variantHeight();
    const size_t stride = (size_t(width) + 3) / 4 * 4, offset = le32(file, 10);
    Bytes indices;
    for (int32_t y = height; y-- > 0;)
        indices.insert(indices.end(), file.begin() + long(offset + stride * size_t(y)),
                       file.begin() + long(offset + stride * size_t(y) + size_t(width)));
    return indices;
}

struct Case {
    std::string name;  // of the input file
    Bytes file;
    uint32_t entries;  // the output's table
    Bytes indices;     // top row first
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const BmpVariant& v : BMP_VARIANTS) {
        if (v.bits != 8) continue;
        // Every variant's table declares 16 entries; the OS/2 1.x header
        // declares none, so all 53 whose bytes lie in its file are kept.
        all.push_back({std::string(v.name) + ".bmp", writeVariant(v), v.headerBytes == 12 ? 53u : 16u,
                       variantIndices()});
    }
    const Grid sixteen = SIXTEEN;
    all.push_back({"used-0.bmp", palette8(wide(5, 3), 256, 0, false), 256, indicesOf(wide(5, 3))});
    all.push_back({"used-16-top-down-7.bmp", palette8(wide(7, 4), 16, 16, true), 16, indicesOf(wide(7, 4))});
    all.push_back({"used-256-width-1.bmp", palette8(wide(1, 5), 256, 256, false), 256, indicesOf(wide(1, 5))});
    all.push_back({"used-4-indices-to-9.bmp", palette8(BEYOND, 4, 4, false), 10, indicesOf(BEYOND)});
    all.push_back({"used-4-indices-to-9-top-down.bmp", palette8(BEYOND, 4, 4, true), 10, indicesOf(BEYOND)});
    all.push_back({"used-300-of-256.bmp", palette8(wide(6, 2), 256, 300, false), 256, indicesOf(wide(6, 2))});
    all.push_back({"rle8-used-16.bmp", rle8(dotted(sixteen), 16, 16), 16, indicesOf(dotted(sixteen))});
    all.push_back({"rle8-used-0-data-ends.bmp", rle8(dotted(sixteen), 256, 0, false), 256, indicesOf(dotted(sixteen))});
    all.push_back({"rle8-used-4-indices-to-9.bmp", rle8(dotted(BEYOND), 4, 4), 10, indicesOf(dotted(BEYOND))});
    all.push_back({"rle8-width-9.bmp", rle8(dotted(wide(9, 6)), 16, 16), 16, indicesOf(dotted(wide(9, 6)))});
    return all;
}

// An 8-bit BMP output as the tool writes it, its fields checked.
struct IndexedFile {
    Bytes table;    // red, green, blue of each entry
    Bytes indices;  // top row first
};

IndexedFile readIndexed(const Bytes& file, int32_t width, int32_t height, uint32_t entries) {
    IndexedFile read;
    const size_t stride = (size_t(width) + 3) / 4 * 4, offset = 54 + 4 * size_t(entries);
    EXPECT_EQ(file.size(), offset + stride * size_t(height));
    if (file.size() != offset + stride * size_t(height)) return read;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 6), 0u);
    EXPECT_EQ(le32(file, 10), offset);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(int32_t(le32(file, 18)), width);
    EXPECT_EQ(int32_t(le32(file, 22)), height);  // positive: bottom-up
    EXPECT_EQ(le16(file, 26), 1);
    EXPECT_EQ(le16(file, 28), 8);
    EXPECT_EQ(le32(file, 30), 0u);
    EXPECT_EQ(le32(file, 46), entries);
    for (size_t at : {34, 38, 42, 50}) EXPECT_EQ(le32(file, at), 0u) << "field at " << at;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = 54 + 4 * size_t(i);
        read.table.insert(read.table.end(), {file[at + 2], file[at + 1], file[at]});
        EXPECT_EQ(file[at + 3], 0) << "entry " << i;
    }
    for (int32_t y = height; y-- > 0;) {
        const size_t row = offset + stride * size_t(y);
        read.indices.insert(read.indices.end(), file.begin() + long(row), file.begin() + long(row) + width);
        for (size_t x = size_t(width); x < stride; ++x) EXPECT_EQ(file[row + x], 0) << "padding of row " << y;
    }
    return read;
}

// The colours of indices through table (3 bytes an entry).
Bytes coloursOf(const Bytes& indices, const Bytes& table) {
    Bytes rgb;
    for (uint8_t index : indices) {
        if (size_t(index) * 3 + 3 > table.size()) {
            ADD_FAILURE() << "index " << int(index) << " beyond the " << table.size() / 3 << " entries";
            return rgb;
        }
        rgb.insert(rgb.end(), table.begin() + long(index) * 3, table.begin() + long(index) * 3 + 3);
    }
    return rgb;
}

// The three runs of a setting over every input: the 24-bit result, and
// kept indexed as BMP and as PNG.
struct PaletteRuns {
    TempDir dir;
    std::vector<Case> all = cases();
    std::vector<std::string> inputs;
    std::string plain, kept, keptPng;

    explicit PaletteRuns(const std::vector<std::string>& options) {
        const std::string in = madeFolder(dir.file("in"));
        for (const Case& c : all) {
            inputs.push_back(inFolder(in, c.name));
            writeBytes(inputs.back(), c.file);
        }
        plain = run(options, "plain");
        kept = run(with({"--keep-palette"}, options), "kept");
        keptPng = run(with({"--keep-palette", "--to", "png"}, options), "kept-png");
    }

    std::string run(const std::vector<std::string>& options, const char* name) {
        const std::string folder = madeFolder(dir.file(name));
        const ToolRun r = convertInto(options, inputs, folder);
        EXPECT_EQ(r.exitStatus, 0) << name << ": " << r.said;
        return folder;
    }
};

std::string pngName(const std::string& bmpName) { return bmpName.substr(0, bmpName.size() - 4) + ".png"; }

}  // namespace

// Every 8-bit input, with each setting: an 8-bit BMP with its fields as
// the format has them, the input's indices, as many entries as its table
// holds (more where its pixels name entries beyond it that the file holds),
// the colours of the 24-bit result pixel by pixel, rows padded with zeros;
// as PNG a palette of 8 bits with the same table and indices.
TEST(CliPalette, EightBitInputsKeepTheirIndicesWithTheColoursOfThe24BitResult) {
    for (const PngSetting& setting : pngSettings()) {
        SCOPED_TRACE(setting.name);
        const PaletteRuns runs(setting.options);
        for (const Case& c : runs.all) {
            SCOPED_TRACE(c.name);
            const BmpPixels plain = pixelsOfBmp24(readBytes(inFolder(runs.plain, c.name)));
            ASSERT_TRUE(plain.ok);
            const int32_t width = int32_t(plain.width), height = int32_t(plain.height);
            ASSERT_EQ(c.indices.size(), size_t(width) * size_t(height));
            const IndexedFile kept = readIndexed(readBytes(inFolder(runs.kept, c.name)), width, height, c.entries);
            EXPECT_EQ(kept.indices, c.indices);
            EXPECT_EQ(coloursOf(kept.indices, kept.table), plain.rgb);

            const PngRead png = readPng(readBytes(inFolder(runs.keptPng, pngName(c.name))));
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.warnings, "");
            EXPECT_EQ(png.picture.colourType, COLOUR_PALETTE);
            EXPECT_EQ(png.picture.bitDepth, 8);
            EXPECT_FALSE(png.picture.interlaced);
            EXPECT_EQ(png.picture.palette, kept.table);
            EXPECT_TRUE(png.picture.paletteAlphas.empty());
            EXPECT_TRUE(png.picture.chunks.empty());
            EXPECT_EQ(png.picture.samples, c.indices);
            EXPECT_EQ(rgbOfPixels(png.picture), plain.rgb);
        }
    }
}

// Inputs that are not 8-bit BMPs are written with the option as without
// it, byte for byte, in either format.
TEST(CliPalette, OtherInputsAreWrittenAsWithoutTheOption) {
    TempDir dir;
    const std::string in = madeFolder(dir.file("in"));
    std::vector<std::string> inputs;
    writeBytes(inFolder(in, "colourful24.bmp"), colourfulBmp24(9, 5));
    inputs.push_back(inFolder(in, "colourful24.bmp"));
    for (const char* name : {"info-16", "info-32", "top-down-24", "info-16-565"}) {
        inputs.push_back(inFolder(in, std::string(name) + ".bmp"));
        writeBytes(inputs.back(), variantFile(name));
    }
    const std::vector<std::string> pngs = writePngFiles(pngKinds(), madeFolder(dir.file("png")));
    inputs.insert(inputs.end(), pngs.begin(), pngs.end());
    for (const char* format : {"bmp", "png"}) {
        for (const PngSetting& setting : pngSettings()) {
            SCOPED_TRACE(testing::Message() << format << ", " << setting.name);
            const std::string without = madeFolder(dir.file(std::string("without-") + format));
            const std::string withIt = madeFolder(dir.file(std::string("with-") + format));
            const ToolRun a = convertInto(with({"-f", "--to", format}, setting.options), inputs, without);
            const ToolRun b =
                convertInto(with({"-f", "--to", format, "--keep-palette"}, setting.options), inputs, withIt);
            EXPECT_EQ(a.exitStatus, 0) << a.said;
            EXPECT_EQ(b.exitStatus, 0) << b.said;
            ASSERT_EQ(namesIn(withIt), namesIn(without));
            EXPECT_EQ(namesIn(withIt).size(), inputs.size());
            for (const std::string& name : namesIn(without))
                EXPECT_EQ(readBytes(inFolder(withIt, name)), readBytes(inFolder(without, name))) << name;
        }
    }
}

namespace {

// Pictures of many bands (band_plan.h: at least 256 KiB of rows a band):
// uncompressed bottom-up and top-down of odd widths, and RLE8 with runs,
// skipped rows and an end of picture.
Bytes tallPalette8(int32_t width, int32_t height, bool topDown) {
    const size_t stride = (size_t(width) + 3) / 4 * 4;
    Bytes rows(stride * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) rows[size_t(y) * stride + size_t(x)] = uint8_t((x * 3 + y * 7) % 200);
    Bytes file = bmpFile(width, height, 8, colourTable(200), rows);
    putLe32(file, 46, 200);
    if (topDown) putLe32(file, 22, uint32_t(-height));
    return file;
}

Bytes tallRle8(int32_t width, int32_t height) {
    Bytes stream;
    for (int32_t y = 0; y < height; ++y) {
        if (y % 7 != 3)
            for (int32_t run = 0; run < 4; ++run)
                stream.insert(stream.end(), {uint8_t(width / 4), uint8_t(y * 5 + run * 60)});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    Bytes file = bmpFile(width, height, 8, colourTable(256), stream);
    putLe32(file, 30, 1);
    return file;
}

}  // namespace

// The same batch of pictures of many bands gives the same bytes with one
// job and with three, in either format; each output has the 24-bit
// result's colours, and a BMP output is about a third of its size.
TEST(CliPalette, PicturesOfManyBandsDoNotDependOnTheJobs) {
    TempDir dir;
    const std::string in = madeFolder(dir.file("in"));
    const struct {
        const char* name;
        Bytes file;
    } pictures[] = {
        {"bottom-up.bmp", tallPalette8(301, 4000, false)},
        {"top-down.bmp", tallPalette8(298, 4000, true)},
        {"rle8.bmp", tallRle8(320, 4500)},
    };
    std::vector<std::string> inputs;
    for (const auto& picture : pictures) {
        inputs.push_back(inFolder(in, picture.name));
        writeBytes(inputs.back(), picture.file);
    }
    const std::vector<std::string> options = {"--hue", "140", "--value", "-20"};
    const std::string plain = madeFolder(dir.file("plain"));
    const ToolRun r = convertInto(options, inputs, plain);
    ASSERT_EQ(r.exitStatus, 0) << r.said;
    for (const char* format : {"bmp", "png"}) {
        SCOPED_TRACE(format);
        const std::string one = madeFolder(dir.file(std::string("one-") + format));
        const std::string three = madeFolder(dir.file(std::string("three-") + format));
        const std::vector<std::string> kept = with({"--keep-palette", "--to", format}, options);
        const ToolRun a = convertInto(with({"-j", "1"}, kept), inputs, one);
        const ToolRun b = convertInto(with({"-j", "3"}, kept), inputs, three);
        EXPECT_EQ(a.exitStatus, 0) << a.said;
        EXPECT_EQ(b.exitStatus, 0) << b.said;
        for (const auto& picture : pictures) {
            SCOPED_TRACE(picture.name);
            const std::string name = std::string(format) == "png" ? pngName(picture.name) : picture.name;
            const Bytes written = readBytes(inFolder(one, name));
            EXPECT_EQ(readBytes(inFolder(three, name)), written);
            const Bytes plainFile = readBytes(inFolder(plain, picture.name));
            const BmpPixels reference = pixelsOfBmp24(plainFile);
            ASSERT_TRUE(reference.ok);
            if (std::string(format) == "png") {
                const PngRead png = readPng(written);
                ASSERT_TRUE(png.ok) << png.error;
                EXPECT_EQ(png.picture.colourType, COLOUR_PALETTE);
                EXPECT_EQ(rgbOfPixels(png.picture), reference.rgb);
            } else {
                const uint32_t entries = le32(written, 46);
                const IndexedFile read =
                    readIndexed(written, int32_t(reference.width), int32_t(reference.height), entries);
                EXPECT_EQ(coloursOf(read.indices, read.table), reference.rgb);
                EXPECT_LT(double(written.size()), plainFile.size() / 2.9);
            }
        }
    }
}

// Damaged 8-bit files are refused with the option as without it, in
// either format, and leave no output: an index whose entry lies beyond
// the file (also beyond the declared table, where the largest index is
// looked for first), an RLE8 stream cut in its last band (the output
// begun) or in its only one, a delta out of the picture, a run behind the
// last row, a file that holds no entry.
TEST(CliPalette, DamagedFilesAreRefusedAsWithoutTheOption) {
    Bytes farIndex = bmpFile(4, 6, 8, colourTable(1), Bytes(4 * 6, 0));
    farIndex[58 + 4 * 5 + 2] = 200;  // in the top row: the file holds 7 entries
    Bytes lateCut = tallRle8(320, 4500);
    lateCut.resize(lateCut.size() - 301);  // inside the last band's rows, a run cut after its count
    Bytes farBeyondUsed = palette8(BEYOND, 4, 4, false);
    farBeyondUsed[le32(farBeyondUsed, 10) + 1] = 40;  // the file holds entries up to 11
    Bytes cut = rle8(dotted(SIXTEEN), 16, 16);
    cut.resize(cut.size() - 5);
    Bytes delta = rle8(dotted(wide(9, 3)), 16, 16);
    delta.insert(delta.end() - 2, {0, 2, 10, 0});  // right, past the top row's end
    Bytes behind = rle8(dotted(wide(9, 3)), 16, 16);
    behind.insert(behind.end() - 2, {0, 0, 0, 0, 0, 0, 3, 1});  // a run above the top row
    Bytes noEntry = rle8({"."}, 0, 0);  // the end of picture alone behind the headers
    noEntry.resize(56);
    putLe32(noEntry, 10, 54);
    const struct {
        const char* name;
        Bytes file;
    } inputs[] = {
        {"far-index.bmp", farIndex}, {"far-beyond-used.bmp", farBeyondUsed}, {"late-cut.bmp", lateCut},
        {"cut.bmp", cut},            {"delta.bmp", delta},                   {"behind.bmp", behind},
        {"no-entry.bmp", noEntry},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        TempDir dir;
        writeBytes(dir.file(input.name), input.file);
        for (const char* output : {"out.bmp", "out.png"}) {
            SCOPED_TRACE(output);
            const ToolRun without = runTool({"--hue", "10", dir.file(input.name), "-o", dir.file(output)});
            const ToolRun withIt =
                runTool({"--keep-palette", "--hue", "10", dir.file(input.name), "-o", dir.file(output)});
            EXPECT_EQ(without.exitStatus, 1) << without.said;
            EXPECT_EQ(withIt.exitStatus, 1) << withIt.said;
            EXPECT_NE(without.said.find(dir.file(input.name) + ": damaged or truncated"), std::string::npos)
                << without.said;
            EXPECT_EQ(withIt.said, without.said);
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{input.name});
        }
    }
}

// A picture whose rows of indices and table would take the 8-bit BMP past
// the format's 4 GiB is refused with its cause before anything is
// written, though its 24-bit rows (a pixel wide: 4 bytes a row either
// way) fit.
TEST(CliPalette, AnIndexedBmpPast4GiBIsRefused) {
    TempDir dir;
    writeBytes(dir.file("tall.bmp"), claimingHead(1, 1073741555, 8, 1));
    const ToolRun r = runTool({"--keep-palette", dir.file("tall.bmp"), "-o", dir.file("out.bmp")});
    EXPECT_EQ(r.exitStatus, 1) << r.said;
    const std::string cause = ": too large for a BMP file: 1 x 1073741555 pixels take more than 4 GiB";
    EXPECT_NE(r.said.find(dir.file("tall.bmp") + cause), std::string::npos) << r.said;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tall.bmp"});
}

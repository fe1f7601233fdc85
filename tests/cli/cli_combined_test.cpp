// The batch options together, as a user runs them over a folder of sprites:
// natively, and with tonvale-cli.exe under Wine (cli/tool_run.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/tool_args.h"
#include "cli/tool_run.h"
#include "support/bmp_builder.h"
#include "support/png_files.h"
#include "support/png_kinds.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string inside(const std::string& folder, const std::vector<std::string>& names) {
    fs::path path(folder);
    for (const std::string& name : names) path /= name;
    return path.string();
}

// An 8-bit sprite of 5 × 3 pixels whose table holds the magenta key, reds
// in the hue range and colours outside it.
Bytes paletteSprite() {
    const Bytes table = {255, 0, 255, 0,  40, 40, 220, 0,  20, 200, 60, 0,  210, 90, 30, 0,  60, 30, 250, 0};
    Bytes rows;
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) rows.push_back(uint8_t((x + 2 * y) % 5));
        rows.insert(rows.end(), 3, 0);  // to the stride of 8 bytes
    }
    return bmpFile(5, 3, 8, table, rows);
}

PngPicture rgbaSprite() {
    for (const PngPicture& kind : pngKinds())
        if (kind.name == "rgba8") return kind;
    ADD_FAILURE() << "no rgba8 picture in the table";
    return PngPicture();
}

struct TreeFile {
    std::vector<std::string> place;  // below the tree's folder
    Bytes file;
    std::vector<std::string> output;  // below DIR/tree, or empty: not taken
};

}  // namespace

// Key colours, a hue range and a kept palette over a tree of three levels,
// with a suffix and --to png: a dry run lists each output and writes
// nothing, the quiet run writes them all and says nothing, and each output
// is byte for byte the file the tool writes of that input alone with the
// same colour options.
TEST(CliCombined, EveryBatchOptionAtOnceOverATree) {
    TempDir dir;
    const std::string tree = dir.file("tree"), out = dir.file("out");
    const std::vector<TreeFile> files = {
        {{"a.bmp"}, paletteSprite(), {"a_g.png"}},
        {{"notes.txt"}, colourfulBmp24(2, 2), {}},
        {{"sub", ".hidden.bmp"}, colourfulBmp24(2, 2), {}},
        {{"sub", "b.PNG"}, writePng(rgbaSprite()), {"sub", "b_g.png"}},
        {{"sub", "deep", "c.Bmp"}, colourfulBmp24(6, 4), {"sub", "deep", "c_g.png"}},
    };
    for (const TreeFile& f : files) {
        fs::create_directories(fs::path(inside(tree, f.place)).parent_path());
        writeBytes(inside(tree, f.place), f.file);
    }
    fs::create_directories(out);
    const std::vector<std::string> colours = {"--hue", "120", "--keep=ff00ff", "--only-hues", "330-30",
                                              "--keep-palette"};
    const std::vector<std::string> batch = with(colours, {"--suffix", "_g", "--to", "png", "-r", tree, "-d", out});

    const ToolRun look = runTool(with({"-n"}, batch));
    EXPECT_EQ(look.exitStatus, 0) << look.said;
    // A line each, in the order of the paths (on Windows ended by "\r\n").
    size_t listedAt = 0;
    for (const TreeFile& f : files) {
        if (f.output.empty()) continue;
        std::vector<std::string> below = {"tree"};
        below.insert(below.end(), f.output.begin(), f.output.end());
        const size_t at = look.said.find(inside(tree, f.place) + " -> " + inside(out, below), listedAt);
        ASSERT_NE(at, std::string::npos) << look.said;
        listedAt = at + 1;
    }
    EXPECT_NE(look.said.find("tonvale-cli: 3 files would be written, 0 failed"), std::string::npos) << look.said;
    EXPECT_TRUE(fs::is_empty(out));

    const ToolRun run = runTool(with({"-q"}, batch));
    EXPECT_EQ(run.exitStatus, 0) << run.said;
    EXPECT_EQ(run.said, "");
    for (const TreeFile& f : files) {
        if (f.output.empty()) continue;
        SCOPED_TRACE(inside(tree, f.place));
        std::vector<std::string> below = {"tree"};
        below.insert(below.end(), f.output.begin(), f.output.end());
        const Bytes written = readBytes(inside(out, below));
        const std::string alone = dir.file("alone.png");
        const ToolRun single = runTool(with(colours, {"-f", inside(tree, f.place), "-o", alone}));
        ASSERT_EQ(single.exitStatus, 0) << single.said;
        EXPECT_EQ(written, readBytes(alone));
    }
    const PngRead sprite = readPng(readBytes(inside(out, {"tree", "a_g.png"})));
    EXPECT_EQ(sprite.picture.colourType, COLOUR_PALETTE);
}

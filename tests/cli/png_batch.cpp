/*
 * Keeps two tables of option lists and drives the tool with them. runPngBatch walks the batch
 * table and, for each run, makes its folder, sets the piece variable and calls convertInto, which
 * assembles the argument list and starts the tool. piecesPicture computes its samples from a
 * formula alone, so separate builds get the same input.
 */
#include "cli/png_batch.h"

#include <filesystem>

#include "cli/piece_setting.h"
#include "support/environment.h"

namespace fs = std::filesystem;

const std::vector<PngSetting>& pngSettings() {
    static const std::vector<PngSetting> settings = {
        {"no adjustment", {}, false},
        {"hue 120", {"--hue", "120"}, true},
        {"hue 200, saturation -40, value 25", {"--hue", "200", "--saturation", "-40", "--value", "25"}, true},
        {"value 0", {"--value", "0"}, true},
        {"hue 150, value 20, keeping ff00ff, 000000 and 555555",
         {"--hue", "150", "--value", "20", "--keep=ff00ff", "--keep", "#000000", "--keep=555555"}, true},
        {"hue 90, saturation 30, only hues 330-30 and 100-200",
         {"--hue", "90", "--saturation", "30", "--only-hues", "330-30", "--only-hues=100-200"}, true},
    };
    return settings;
}

ToolRun convertInto(const std::vector<std::string>& options, const std::vector<std::string>& inputs,
                    const std::string& folder) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-d", folder});
    args.insert(args.end(), inputs.begin(), inputs.end());
    return runTool(args);
}

const std::vector<PngBatchRun>& pngBatchRuns() {
    // Folder names must differ, since each run writes the same file names. A run that leaves out
    // the third value keeps pieceBytes null.
    static const std::vector<PngBatchRun> runs = {
        {"none", {}},
        {"hue-120", {"--hue", "120"}},
        {"mixed", {"--hue", "200", "--saturation", "-40", "--value", "25"}},
        {"value-0", {"--value", "0"}},
        {"level-0", {"--png-level", "0", "--hue", "300"}},
        {"level-9", {"--png-level", "9", "--saturation", "60"}},
        {"kept", {"--hue", "150", "--value", "20", "--keep=ff00ff", "--keep=000000"}},
        {"hue-range", {"--hue", "90", "--only-hues", "330-30", "--only-hues", "100-200"}},
        {"pieces-of-a-row", {"--hue", "120"}, "1"},
        {"pieces-level-0", {"--png-level", "0", "--value", "-10"}, "1"},
        {"pieces-level-9", {"--png-level", "9", "--saturation", "60", "--keep=ff00ff"}, "100"},
    };
    return runs;
}

std::string runPngBatch(const std::vector<std::string>& inputs, const std::string& outputRoot) {
    for (const PngBatchRun& run : pngBatchRuns()) {
        const std::string folder = (fs::path(outputRoot) / run.folder).string();
        // A folder already there is accepted; a failure throws instead of coming back as text.
        fs::create_directories(folder);
        // Named so that it lives until the end of this pass: an unnamed temporary would be gone
        // before the tool starts.
        const ScopedEnvironment pieces(PIECE_BYTES_VARIABLE, run.pieceBytes ? run.pieceBytes : "");
        const ToolRun r = convertInto(run.options, inputs, folder);
        // The first failure ends the batch, leaving later runs undone.
        if (r.exitStatus != 0)
            return std::string(run.folder) + ": exit status " + std::to_string(r.exitStatus) + "\n" + r.said;
    }
    return "";
}

// The header's extern declaration gives this const array external linkage.
const char PIECES_PICTURE[] = "pieces";

// 700 × 1600 RGB, some 13 pieces of 256 KiB: smooth rows with a fine
// pattern over them, so that each filter wins somewhere.
PngPicture piecesPicture() {
    PngPicture p;
    p.name = PIECES_PICTURE;
    p.width = 700;
    p.height = 1600;
    p.colourType = COLOUR_RGB;
    // Samples go in row by row, three to a pixel, and sums past 255 wrap: x 699, y 0, c 2 gives
    // 233 + 0 + 140 = 373, stored as 117.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                p.samples.push_back(static_cast<uint8_t>(x / 3 + y / 7 + c * 70 + ((x * 5 + y * 3) % 11 == 0 ? 9 : 0)));
    return p;
}

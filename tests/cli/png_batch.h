// The settings the PNG process tests convert the table's pictures
// (support/png_kinds.h) with, and the batch of runs whose PNG outputs the
// native tool and tonvale-cli.exe must write byte for byte alike: the
// tests run it on their own system, png_batch_main.cpp on both for
// win/cli_png_same_bytes.sh, which compares the two.
#pragma once

#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "support/png_files.h"

struct PngSetting {
    const char* name;
    std::vector<std::string> options;
    bool adjusts;  // an adjustment is asked (so grey becomes RGB, a key alpha)
};

// No adjustment; a turn; a turn with saturation and value; value 0, which
// asks for an adjustment that shifts nothing; key colours (swatches of the
// table's pictures, and a grey of 2 and 4 bits); hue ranges.
const std::vector<PngSetting>& pngSettings();

// The tool run over inputs, each written into folder under its own name
// (-d), with options before them.
ToolRun convertInto(const std::vector<std::string>& options, const std::vector<std::string>& inputs,
                    const std::string& folder);

struct PngBatchRun {
    const char* folder;  // under the batch's output folder
    std::vector<std::string> options;
    const char* pieceBytes = nullptr;  // the test setting of pieces (cli/piece_setting.h), or none
};

// Each setting at the default zlib level, and levels 0 and 9, key colours
// and hue ranges; and some of them with pieces forced small, so that
// every picture is compressed in pieces by the conversion threads.
const std::vector<PngBatchRun>& pngBatchRuns();

// A picture of several of the tool's own pieces, beside the table's, named
// PIECES_PICTURE.png.
extern const char PIECES_PICTURE[];
PngPicture piecesPicture();

// Converts inputs once for each of pngBatchRuns() into outputRoot/FOLDER,
// made here. "" when every run exited with 0; else what went wrong first.
std::string runPngBatch(const std::vector<std::string>& inputs, const std::string& outputRoot);

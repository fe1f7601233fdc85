// The command line of tonvale-cli, read with the C library's getopt_long as
// GNU tools read theirs:
//
//   tonvale-cli [options] INPUT -o OUTPUT.bmp|OUTPUT.png
//   tonvale-cli [options] INPUT... -d DIR
//   tonvale-cli [options] -r FOLDER... -d DIR
//
// Options and inputs mix in any order. A value follows its option as the
// next argument, joined to a short one ("-j4") or after "=" (long ones);
// short options without values group ("-fj 2", "-fo out.bmp"); a long
// option may be shortened to any prefix that names only it ("--sat");
// "--" ends the options.
#pragma once

#include <string>
#include <vector>

#include "colour/adjustment.h"
#include "colour/pixel_selection.h"

// --to: the format of every output, or none given.
enum FormatChoice { FORMAT_UNSET, FORMAT_BMP, FORMAT_PNG };

struct CliOptions {
    // Given any of hue, saturation and value, the adjustment is on with the
    // others 0, as in the program with its check box on.
    Adjustment adjustment;
    PixelSelection selection;  // --keep and --only-hues: the pixels it changes
    std::vector<std::string> inputs;
    std::string outputFile;  // -o: exactly one input
    std::string outputDir;   // -d: each input written as DIR/its file name
    bool force = false;      // replace existing outputs
    FormatChoice format = FORMAT_UNSET;  // --to
    int pngLevel = 6;        // --png-level: zlib's level for PNG outputs
    unsigned jobs = 0;       // -j; 0 means one per processor
    bool keepPalette = false;  // --keep-palette: an 8-bit BMP stays indexed
    bool recursive = false;  // -r: a folder input stands for the pictures below it
    std::string suffix;      // --suffix: put before each output's extension
    bool dryRun = false;     // -n: check the inputs and list the outputs, write nothing
    bool quiet = false;      // -q: say nothing but errors
    bool help = false;
    bool version = false;
};

enum ParseOutcome { PARSE_OK, PARSE_USAGE_ERROR };

// Fills options from argv. On PARSE_USAGE_ERROR, error says what is wrong,
// naming the option and its range where there is one. --help and --version
// succeed without inputs.
ParseOutcome parseCommandLine(int argc, const char* const* argv, CliOptions* options,
                              std::string* error);

// The text of --help.
std::string usageText();

// tonvale-cli's key colours (--keep) and hue ranges (--only-hues), run as a
// user runs it: in every kind of picture it reads (BMP of every variant, a
// 16-bit one as widened; PNG of RGB, RGBA, grey, palette and tRNS key) and
// written as BMP and as PNG, each pixel is the fully adjusted one where the
// selection picks its colour as read and that colour where it does not;
// a PNG's alpha and a palette's indices stay, and a palette's entries
// follow the same rule. The same tables run natively and, with
// tonvale-cli.exe, under Wine (cli/tool_run.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/png_batch.h"
#include "cli/totals_line.h"
#include "cli/tool_args.h"
#include "cli/tool_run.h"
#include "support/bmp_builder.h"
#include "support/bmp_variants.h"
#include "support/png_files.h"
#include "support/png_kinds.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool isPng(const Bytes& file) {
    const Bytes signature = pngSignature();
    return file.size() >= signature.size() && std::equal(signature.begin(), signature.end(), file.begin());
}

// The colours of a BMP or PNG output as the tool sees them, 3 bytes (R, G,
// B) a pixel from the top.
Bytes coloursOf(const Bytes& file) {
    if (isPng(file)) return rgbOfPixels(readPng(file).picture);
    return pixelsOfBmp24(file).rgb;
}

uint32_t colourAt(const Bytes& rgb, size_t pixel) {
    return uint32_t(rgb[3 * pixel]) << 16 | uint32_t(rgb[3 * pixel + 1]) << 8 | rgb[3 * pixel + 2];
}

PngPicture pngKind(const std::string& name) {
    for (const PngPicture& kind : pngKinds())
        if (kind.name == name) return kind;
    ADD_FAILURE() << "no picture " << name << " in the table";
    return PngPicture();
}

// An input of the tables: its file and the colours the tool reads in it.
struct Input {
    std::string name;  // its file name
    Bytes file;
    Bytes asRead;      // 3 bytes (R, G, B) a pixel, from the top
    PngPicture png;    // for a PNG: what it holds
};

Input pngInput(const PngPicture& picture) { return {picture.name + ".png", writePng(picture), rgbOfPixels(picture), picture}; }

// The inputs' files written into folder, and their paths in order.
std::vector<std::string> writtenInto(const std::string& folder, const std::vector<Input>& inputs) {
    std::vector<std::string> paths;
    for (const Input& input : inputs) {
        paths.push_back(inFolder(folder, input.name));
        writeBytes(paths.back(), input.file);
    }
    return paths;
}

// The output the tool writes of input into folder with --to format (""
// for the input's own), under its name.
std::string outputName(const Input& input, const std::string& format) {
    if (format.empty()) return input.name;
    return input.name.substr(0, input.name.rfind('.') + 1) + format;
}

// One batch over inputs (written in folder in) into a new folder out/NAME:
// the tool's exit status 0 and no words but its totals line, or a failure.
std::string convertAll(const std::vector<std::string>& options, const std::vector<std::string>& paths,
                       const std::string& folder) {
    madeFolder(folder);
    const ToolRun r = convertInto(options, paths, folder);
    EXPECT_EQ(r.exitStatus, 0) << r.said;
    EXPECT_EQ(r.said, totalsLine(paths.size(), 0));
    return folder;
}

// Checks output, written with a selection, against full, written with the
// same adjustment alone: each pixel's colour is full's where picks says so
// of the colour as read, and the colour as read elsewhere. A PNG output
// keeps its input's kind as full does, its alpha as the input's, a
// palette's indices and each entry by the same rule. Returns how many
// pixels were left and how many changed, so that a case shows it tells
// something.
template <typename Picks>
void expectSelected(const Input& input, const Bytes& output, const Bytes& full, const Picks& picks, size_t* left,
                    size_t* changed) {
    const Bytes colours = coloursOf(output), fullColours = coloursOf(full);
    ASSERT_EQ(colours.size(), input.asRead.size());
    ASSERT_EQ(fullColours.size(), input.asRead.size());
    for (size_t k = 0; k < input.asRead.size() / 3; ++k) {
        const bool picked = picks(colourAt(input.asRead, k));
        const uint32_t expected = colourAt(picked ? fullColours : input.asRead, k);
        EXPECT_EQ(colourAt(colours, k), expected) << "pixel " << k;
        *left += !picked;
        *changed += picked && expected != colourAt(input.asRead, k);
    }
    if (!isPng(output)) return;
    const PngPicture out = readPng(output).picture, fullOut = readPng(full).picture;
    ASSERT_EQ(out.colourType, fullOut.colourType);
    EXPECT_EQ(out.bitDepth, fullOut.bitDepth);
    if (input.png.width == 0) return;  // a BMP input: RGB, as full is
    const PngPicture& in = input.png;
    const unsigned channels = channelsOf(out.colourType), inChannels = channelsOf(in.colourType);
    // Alpha: the input's own, or 0 exactly where a tRNS key colour stood.
    const bool ownAlpha = in.colourType == COLOUR_RGBA || in.colourType == COLOUR_GREY_ALPHA;
    if (out.colourType == COLOUR_RGBA && (ownAlpha || !in.key.empty())) {
        for (size_t k = 0; k < size_t(in.width) * in.height; ++k) {
            const uint8_t* sample = &in.samples[k * inChannels];
            const uint8_t alpha = ownAlpha ? sample[inChannels - 1]
                                           : std::equal(in.key.begin(), in.key.end(), sample) ? 0 : 255;
            EXPECT_EQ(out.samples[k * channels + 3], alpha) << "alpha " << k;
        }
    }
    if (out.colourType != COLOUR_PALETTE) return;
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_EQ(out.paletteAlphas, in.paletteAlphas);
    ASSERT_EQ(out.palette.size(), fullOut.palette.size());
    for (size_t i = 0; i < out.palette.size() / 3; ++i) {
        const uint32_t entry = i * 3 < in.palette.size() ? colourAt(in.palette, i) : 0;
        EXPECT_EQ(colourAt(out.palette, i), picks(entry) ? colourAt(fullOut.palette, i) : entry) << "entry " << i;
    }
}

// expectSelected for every input's output in folder out against its output
// in full, each case leaving some pixels and changing some.
template <typename Picks>
void expectEachSelected(const std::vector<Input>& inputs, const std::string& format, const std::string& out,
                        const std::string& full, const Picks& picks) {
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string name = outputName(input, format);
        size_t left = 0, changed = 0;
        expectSelected(input, readBytes(inFolder(out, name)), readBytes(inFolder(full, name)), picks, &left, &changed);
        EXPECT_GT(left, 0u);
        EXPECT_GT(changed, 0u);
    }
}

// ---- key colours

// Every BMP variant (16-bit ones widened as read), and PNGs of every
// colour type, a palette with tRNS and an RGB picture with a tRNS key
// among them, written as BMP and as PNG, with key colours of each.
TEST(CliSelection, KeyColoursAreLeftAsTheyAreInEveryKindOfPicture) {
    std::vector<Input> inputs;
    std::set<uint32_t> keys = {0xFF00FF, 0x000000, 0xC81E5A};  // magenta, black, rgb8-key's tRNS colour
    for (const BmpVariant& v : BMP_VARIANTS) {
        const BmpPixels plain = pixelsOfBmp24(plainVariant(v));
        ASSERT_TRUE(plain.ok) << v.name;
        inputs.push_back({std::string(v.name) + ".bmp", writeVariant(v), plain.rgb, PngPicture()});
        keys.insert(colourAt(plain.rgb, 0));  // the blank entry, as the variant holds it
    }
    for (const char* name : {"rgb8", "rgba8", "grey8", "grey4", "greyalpha8", "palette8", "palette4-trns", "rgb8-key"})
        inputs.push_back(pngInput(pngKind(name)));
    TempDir dir;
    const std::vector<std::string> paths = writtenInto(madeFolder(dir.file("in")), inputs);
    std::vector<std::string> keyOptions;
    for (uint32_t key : keys) {
        char hex[16];
        std::snprintf(hex, sizeof hex, key % 2 ? "--keep=%06x" : "--keep=#%06X", key);
        keyOptions.push_back(hex);
    }
    const auto picks = [&keys](uint32_t colour) { return keys.count(colour) == 0; };
    const std::vector<std::string> adjustment = {"--hue", "150", "--value", "-20"};
    for (const char* format : {"bmp", ""}) {
        SCOPED_TRACE(*format ? "--to bmp" : "each in its own format");
        const std::vector<std::string> to = *format ? std::vector<std::string>{"--to", format} : std::vector<std::string>{};
        const std::string full = convertAll(with(adjustment, to), paths, dir.file(std::string("full") + format));
        const std::string kept = convertAll(with(with(adjustment, to), with(keyOptions, {"-j", "3"})), paths,
                                            dir.file(std::string("kept") + format));
        expectEachSelected(inputs, format, kept, full, picks);
    }
}

// ---- hue ranges

// Colours of known whole hues (floor(hue + 0.5), 360 as 0): both sides of
// the ends of the ranges below, the turn at 0, and greys, which have none.
struct HuedColour {
    uint8_t red, green, blue;
    int hue;  // -1: grey
};

const HuedColour HUED[] = {
    {255, 255, 0, 60},  {255, 251, 0, 59},  {0, 255, 255, 180}, {0, 252, 255, 181}, {255, 0, 128, 330},
    {255, 0, 130, 329}, {255, 128, 0, 30},  {255, 130, 0, 31},  {255, 0, 1, 0},     {255, 0, 3, 359},
    {1, 0, 0, 0},       {0, 0, 255, 240},   {0, 0, 0, -1},      {128, 128, 128, -1}, {255, 255, 255, -1},
};
const uint32_t HUED_COUNT = sizeof HUED / sizeof *HUED;  // 5 × 3

// The colours as a 5 × 3 picture of colourType: RGB, RGBA (alphas of
// their own) or a palette of them, one entry a pixel.
PngPicture huedPicture(const std::string& name, int colourType) {
    PngPicture p;
    p.name = name;
    p.width = 5;
    p.height = 3;
    p.colourType = colourType;
    for (uint32_t k = 0; k < HUED_COUNT; ++k) {
        const Bytes rgb = {HUED[k].red, HUED[k].green, HUED[k].blue};
        Bytes& to = colourType == COLOUR_PALETTE ? p.palette : p.samples;
        to.insert(to.end(), rgb.begin(), rgb.end());
        if (colourType == COLOUR_PALETTE) p.samples.push_back(uint8_t(k));
        if (colourType == COLOUR_RGBA) p.samples.push_back(uint8_t(k * 17));
    }
    return p;
}

int hueOf(uint32_t colour) {
    for (const HuedColour& c : HUED)
        if ((uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue) == colour) return c.hue;
    ADD_FAILURE() << "a colour not in the picture";
    return -2;
}

// Each row's ranges (and key colours) and the whole hues they pick of the
// picture's, as the issue reads FROM-TO: both ends in, through 0 when FROM
// is above TO.
TEST(CliSelection, HueRangesPickTheirEndsWrapThroughZeroAndNeverAGrey) {
    const struct Row {
        std::vector<std::string> options;
        std::set<int> hues;
        uint32_t kept;  // a key colour besides, or 0xFFFFFFFF
    } rows[] = {
        {{"--only-hues", "60-180"}, {60, 180}, 0xFFFFFFFF},
        {{"--only-hues=330-30"}, {330, 359, 0, 30}, 0xFFFFFFFF},
        {{"--only-hues", "0-0"}, {0}, 0xFFFFFFFF},
        {{"--only-hues", "359-359"}, {359}, 0xFFFFFFFF},
        {{"--only-hues", "0-359"}, {0, 30, 31, 59, 60, 180, 181, 240, 329, 330, 359}, 0xFFFFFFFF},
        {{"--only-hues", "59-59", "--only-hues", "181-240"}, {59, 181, 240}, 0xFFFFFFFF},
        {{"--only-hues", "330-30", "--keep", "FF0001"}, {330, 359, 0, 30}, 0xFF0001},
    };
    std::vector<Input> inputs = {pngInput(huedPicture("rgb", COLOUR_RGB)), pngInput(huedPicture("rgba", COLOUR_RGBA)),
                                 pngInput(huedPicture("palette", COLOUR_PALETTE))};
    const PngPicture rgb = huedPicture("bmp", COLOUR_RGB);
    inputs.push_back({"bmp.bmp", bmpOfPixels(rgb), rgbOfPixels(rgb), PngPicture()});
    TempDir dir;
    const std::vector<std::string> paths = writtenInto(madeFolder(dir.file("in")), inputs);
    const std::vector<std::string> adjustment = {"--hue", "90", "--saturation", "-30"};
    int folder = 0;
    for (const char* format : {"png", "bmp"}) {
        const std::vector<std::string> to = {"--to", format};
        const std::string full = convertAll(with(adjustment, to), paths, dir.file(std::string("full-") + format));
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "--to " << format << " " << row.options[0] << " " << row.options.back());
            const std::string out =
                convertAll(with(with(adjustment, to), row.options), paths, dir.file(std::to_string(folder++)));
            const auto picks = [&row](uint32_t colour) { return colour != row.kept && row.hues.count(hueOf(colour)) != 0; };
            expectEachSelected(inputs, format, out, full, picks);
        }
    }
}

// ---- without an adjustment

// Key colours and hue ranges choose among the pixels an adjustment
// changes: without one, the files are those of the options left out.
TEST(CliSelection, WithoutAnAdjustmentASelectionChangesNothing) {
    TempDir dir;
    const std::string in = madeFolder(dir.file("in"));
    std::vector<std::string> paths;
    for (const char* name : {"rgb8", "palette4", "grey2", "rgba8"}) {
        paths.push_back((fs::path(in) / (std::string(name) + ".png")).string());
        writeBytes(paths.back(), writePng(pngKind(name)));
    }
    paths.push_back((fs::path(in) / "colourful.bmp").string());
    writeBytes(paths.back(), colourfulBmp24(9, 5));
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> to = {"--to", format};
        const std::string plain = convertAll(to, paths, dir.file(std::string("plain-") + format));
        const std::string selected = convertAll(with(to, {"--keep=ff00ff", "--only-hues", "10-200"}), paths,
                                                dir.file(std::string("selected-") + format));
        ASSERT_EQ(namesIn(selected), namesIn(plain));
        for (const std::string& name : namesIn(plain))
            EXPECT_EQ(readBytes((fs::path(selected) / name).string()), readBytes((fs::path(plain) / name).string()))
                << name;
    }
}

}  // namespace

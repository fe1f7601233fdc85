// tonvale-cli's PNG files, run as a user runs it on pictures of the tests'
// own (support/png_kinds.h): the format known by its signature, the
// output's by -o, -d and --to; PNG to BMP as the BMP of the same colours;
// PNG to PNG in the colour type it came in, with the kept chunks in their
// places; BMP to PNG; the zlib level; damaged files refused with libpng's
// words; outputs that do not depend on -j. The same tables run natively and,
// with tonvale-cli.exe, under Wine (cli/tool_run.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/png_batch.h"
#include "cli/tool_args.h"
#include "cli/tool_run.h"
#include "cli/totals_line.h"
#include "cli/piece_setting.h"
#include "support/bmp_builder.h"
#include "support/environment.h"
#include "support/png_files.h"
#include "support/png_kinds.h"
#include "support/png_pieces_check.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// A chunk in a failure's message: its name, place, length and first bytes.
void PrintTo(const PngChunk& chunk, std::ostream* os) {
    static const char* const PLACES[] = {"before PLTE", "between PLTE and IDAT", "after IDAT"};
    *os << chunk.name << " " << PLACES[chunk.place] << ", " << chunk.data.size() << " bytes:";
    char hex[4];
    for (size_t i = 0; i < chunk.data.size() && i < 12; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", chunk.data[i]);
        *os << hex;
    }
    if (chunk.data.size() > 12) *os << " ...";
}

namespace {

const std::string DAMAGED = "damaged PNG: ";

bool isPng(const Bytes& file) {
    const Bytes signature = pngSignature();
    return file.size() >= signature.size() && std::equal(signature.begin(), signature.end(), file.begin());
}

bool isBmp(const Bytes& file) { return file.size() >= 2 && file[0] == 'B' && file[1] == 'M'; }

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesOf(const std::vector<PngPicture>& kinds, const std::string& extension) {
    std::vector<std::string> names;
    for (const PngPicture& kind : kinds) names.push_back(kind.name + extension);
    return sorted(names);
}

// What the tool said of path: the rest of the line after "PATH: ", or ""
// when it names path nowhere.
std::string causeFor(const std::string& said, const std::string& path) {
    const std::string mark = path + ": ";
    size_t at = said.find(mark);
    if (at == std::string::npos) return "";
    at += mark.size();
    std::string cause = said.substr(at, said.find('\n', at) - at);
    if (!cause.empty() && cause.back() == '\r') cause.pop_back();
    return cause;
}

// A cause of libpng's own behind "damaged PNG: ": its wording is libpng's,
// so only that there is one.
bool isDamagedCause(const std::string& cause) {
    return cause.compare(0, DAMAGED.size(), DAMAGED) == 0 && cause.size() > DAMAGED.size() + 2;
}

PngPicture rgbColours(const Bytes& rgb) {
    PngPicture p;
    p.width = static_cast<uint32_t>(rgb.size() / 3);
    p.height = 1;
    p.colourType = COLOUR_RGB;
    p.samples = rgb;
    return p;
}

// The table's pictures as PNG inputs and as the BMPs of their colours
// (bmpOfPixels), and each palette's entries followed by black as a BMP
// of its own: the two sides of every comparison of outputs.
struct KindFiles {
    TempDir dir;
    std::vector<PngPicture> kinds;
    std::vector<std::string> pngs, bmps;

    KindFiles() : kinds(pngKinds()) {
        pngs = writePngFiles(kinds, madeFolder(dir.file("png")));
        const std::string bmpFolder = madeFolder(dir.file("bmp"));
        for (const PngPicture& kind : kinds) {
            bmps.push_back(inFolder(bmpFolder, kind.name + ".bmp"));
            writeBytes(bmps.back(), bmpOfPixels(kind));
            if (kind.colourType != COLOUR_PALETTE) continue;
            Bytes entries = kind.palette;
            entries.insert(entries.end(), {0, 0, 0});
            bmps.push_back(inFolder(bmpFolder, kind.name + "-entries.bmp"));
            writeBytes(bmps.back(), bmpOfPixels(rgbColours(entries)));
        }
    }
    KindFiles(const KindFiles&) = delete;
    KindFiles& operator=(const KindFiles&) = delete;

    // The BMPs converted with options into a folder of their own: what the
    // tool makes of the same colours on its BMP path.
    std::string bmpPath(const std::vector<std::string>& options, const std::string& name) const {
        const std::string folder = madeFolder(dir.file(name));
        const ToolRun r = convertInto(options, bmps, folder);
        EXPECT_EQ(r.exitStatus, 0) << r.said;
        EXPECT_EQ(r.said, totalsLine(bmps.size(), 0));
        return folder;
    }
};

BmpPixels bmpPixelsIn(const std::string& path) {
    const BmpPixels pixels = pixelsOfBmp24(readBytes(path));
    EXPECT_TRUE(pixels.ok) << path;
    return pixels;
}

// The colour type and depth a PNG input keeps or takes (16-bit inputs are
// refused): palettes and RGBA stay as they are, and without adjustment the
// others too; with one, grey becomes RGB, grey+alpha RGBA, and a picture
// with a tRNS key RGBA.
struct Form {
    int colourType;
    int bitDepth;
};

Form formOfOutput(const PngPicture& in, bool adjusts) {
    if (in.colourType == COLOUR_PALETTE || !adjusts) return {in.colourType, in.bitDepth};
    if (in.colourType == COLOUR_GREY_ALPHA || in.colourType == COLOUR_RGBA) return {COLOUR_RGBA, 8};
    return {in.key.empty() ? COLOUR_RGB : COLOUR_RGBA, 8};
}

// An alpha a pixel: the input's own, or for a key 0 exactly where the key
// is and 255 elsewhere.
Bytes alphasOf(const PngPicture& in) {
    const unsigned channels = channelsOf(in.colourType);
    Bytes alphas;
    for (size_t at = 0; at + channels <= in.samples.size(); at += channels) {
        if (in.colourType == COLOUR_GREY_ALPHA || in.colourType == COLOUR_RGBA)
            alphas.push_back(in.samples[at + channels - 1]);
        else
            alphas.push_back(std::equal(in.key.begin(), in.key.end(), in.samples.begin() + long(at)) ? 0 : 255);
    }
    return alphas;
}

Bytes alphasOfOutput(const PngPicture& out) {
    const unsigned channels = channelsOf(out.colourType);
    Bytes alphas;
    for (size_t at = channels - 1; at < out.samples.size(); at += channels) alphas.push_back(out.samples[at]);
    return alphas;
}

std::vector<PngChunk> keptChunksOf(const Bytes& input) {
    std::vector<PngChunk> kept;
    for (const PngChunk& chunk : readPng(input).picture.chunks)
        if (isKeptChunk(chunk.name)) kept.push_back(chunk);
    return kept;
}

// The chunks a PNG output of in carries: the kept ones of its input, in
// their places and order, but for a grey profile (iCCP) where a grey
// picture came out in colour, which it would make invalid.
std::vector<PngChunk> chunksOfOutput(const PngPicture& in, const PngPicture& out, const Bytes& input) {
    std::vector<PngChunk> chunks = keptChunksOf(input);
    if ((in.colourType & 2) == 0 && (out.colourType & 2) != 0)
        chunks.erase(std::remove_if(chunks.begin(), chunks.end(), [](const PngChunk& c) { return c.name == "iCCP"; }),
                     chunks.end());
    return chunks;
}

// A palette output: the same depth, indices and tRNS; the entries of the
// input each converted as a pixel of that colour (entries: the converted
// BMP of the entries and black), and as many more as the indices need,
// black converted.
void expectPaletteKept(const PngPicture& in, const PngPicture& out, const BmpPixels& entries) {
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_EQ(out.paletteAlphas, in.paletteAlphas);
    const size_t inEntries = in.palette.size() / 3, outEntries = out.palette.size() / 3;
    const size_t indices = size_t(*std::max_element(in.samples.begin(), in.samples.end())) + 1;
    EXPECT_GE(outEntries, std::max(inEntries, indices));
    EXPECT_LE(outEntries, size_t(1) << in.bitDepth);
    ASSERT_EQ(entries.rgb.size(), (inEntries + 1) * 3);
    for (size_t i = 0; i < outEntries && i * 3 + 3 <= out.palette.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const size_t from = std::min(i, inEntries) * 3;
        EXPECT_EQ(Bytes(out.palette.begin() + long(i * 3), out.palette.begin() + long(i * 3 + 3)),
                  Bytes(entries.rgb.begin() + long(from), entries.rgb.begin() + long(from + 3)));
    }
}

// A PNG output of in (its file input), whose colours must be those of the
// BMP path's output reference, and entries the converted entries of a
// palette.
void expectPngOutput(const PngPicture& in, const Bytes& input, const Bytes& output, const BmpPixels& reference,
                     const BmpPixels* entries, bool adjusts) {
    ASSERT_TRUE(isPng(output));
    const PngRead read = readPng(output);
    ASSERT_TRUE(read.ok) << read.error;
    const PngPicture& out = read.picture;
    EXPECT_EQ(read.warnings, "");
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    const Form form = formOfOutput(in, adjusts);
    ASSERT_EQ(out.colourType, form.colourType);
    EXPECT_EQ(out.bitDepth, form.bitDepth);
    EXPECT_FALSE(out.interlaced);
    EXPECT_EQ(rgbOfPixels(out), reference.rgb);
    if (out.colourType == COLOUR_PALETTE) {
        ASSERT_TRUE(entries);
        expectPaletteKept(in, out, *entries);
    } else {
        EXPECT_TRUE(out.palette.empty());
        EXPECT_TRUE(out.paletteAlphas.empty());
        EXPECT_EQ(out.key, adjusts ? Bytes() : in.key);
    }
    if (!adjusts) {
        EXPECT_EQ(out.samples, in.samples);
    }
    if (out.colourType == COLOUR_RGBA || out.colourType == COLOUR_GREY_ALPHA) {
        EXPECT_EQ(alphasOfOutput(out), alphasOf(in));
    }
    EXPECT_EQ(out.chunks, chunksOfOutput(in, out, input));
}

Bytes idatStreamOf(const Bytes& file) {
    Bytes stream;
    for (const PngChunkSpan& span : walkChunks(file).spans)
        if (span.name == "IDAT")
            stream.insert(stream.end(), file.begin() + long(span.offset + 8),
                          file.begin() + long(span.offset + 8 + span.length));
    return stream;
}

// The compression level zlib writes into its stream's header: 0 for
// levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 for 7 to 9.
int zlibLevelFlags(int level) { return level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3; }

PngChunkSpan spanOf(const Bytes& file, const std::string& name) {
    for (const PngChunkSpan& span : walkChunks(file).spans)
        if (span.name == name) return span;
    return {0, "", 0};
}

Bytes withByte(Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

Bytes withLength(Bytes file, const PngChunkSpan& span, uint32_t length) {
    for (int i = 0; i < 4; ++i) file[span.offset + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return file;
}

// Byte at of the data of the chunk at span set to value, its CRC made
// good: the damage is in the data alone.
Bytes withDataByte(Bytes file, const PngChunkSpan& span, size_t at, uint8_t value) {
    file[span.offset + 8 + at] = value;
    refreshCrc(file, span);
    return file;
}

Bytes be32Of(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A 60-byte file whose IHDR claims width × height: the first bytes of a
// zlib stream in its IDAT, then IEND.
Bytes sixtyBytesClaiming(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    Bytes ihdr = be32Of(width);
    const Bytes h = be32Of(height);
    ihdr.insert(ihdr.end(), h.begin(), h.end());
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    Bytes file = pngSignature();
    appendChunk(file, "IHDR", ihdr);
    appendChunk(file, "IDAT", {0x78, 0x9C, 0x63});
    appendChunk(file, "IEND", {});
    return file;
}

// A small palette picture with tRNS and text before and after its pixels:
// the file every cut of which must be refused.
Bytes smallPaletteFile() {
    PngPicture p;
    p.width = 5;
    p.height = 3;
    p.colourType = COLOUR_PALETTE;
    p.bitDepth = 2;
    p.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    p.paletteAlphas = {0, 128};
    p.samples = {0, 1, 2, 1, 0, 2, 2, 1, 0, 1, 1, 0, 2, 0, 1};
    p.chunks = {{"tEXt", {'a', 0, 'b'}, PLACE_BEFORE_PLTE}, {"tEXt", {'c', 0, 'd'}, PLACE_AFTER_IDAT}};
    return writePng(p);
}

PngPicture kindNamed(const std::string& name) {
    for (const PngPicture& kind : pngKinds())
        if (kind.name == name) return kind;
    ADD_FAILURE() << "no picture " << name << " in the table";
    return PngPicture();
}

// The colours in a BMP or PNG output, as the tool sees them.
Bytes coloursOfOutput(const Bytes& file) {
    if (isPng(file)) return rgbOfPixels(readPng(file).picture);
    return pixelsOfBmp24(file).rgb;
}

}  // namespace

// ---- the tests' own pictures

// Each picture of the table reads back through libpng as it was described:
// the helpers that the tests below judge the tool with are right.
TEST(PngFixtures, EveryPictureReadsBackAsDescribed) {
    std::vector<PngPicture> pictures = pngKinds();
    const std::vector<PngPicture> deep = sixteenBitKinds();
    pictures.insert(pictures.end(), deep.begin(), deep.end());
    for (const PngPicture& p : pictures) {
        SCOPED_TRACE(p.name);
        const Bytes file = writePng(p);
        ASSERT_TRUE(isPng(file));
        const PngRead read = readPng(file);
        ASSERT_TRUE(read.ok) << read.error;
        const PngPicture& back = read.picture;
        EXPECT_EQ(back.width, p.width);
        EXPECT_EQ(back.height, p.height);
        EXPECT_EQ(back.colourType, p.colourType);
        EXPECT_EQ(back.bitDepth, p.bitDepth);
        EXPECT_EQ(back.interlaced, p.interlaced);
        EXPECT_EQ(back.palette, p.palette);
        EXPECT_EQ(back.paletteAlphas, p.paletteAlphas);
        EXPECT_EQ(back.key, p.key);
        EXPECT_EQ(back.samples, p.samples);
        EXPECT_EQ(back.chunks, p.chunks);
        const BmpPixels bmp = pixelsOfBmp24(bmpOfPixels(p));
        ASSERT_TRUE(bmp.ok);
        EXPECT_EQ(bmp.rgb, rgbOfPixels(p));
        EXPECT_EQ(bmp.width, p.width);
    }
}

// What the table claims to hold, it holds: every kept and dropped chunk
// at a place of its own, indices beyond the entries, keys that occur,
// saturated colours, greys of every depth scaled as the tool scales them.
TEST(PngFixtures, TheTableHoldsWhatTheTestsNeed) {
    std::vector<std::string> chunkNames;
    bool beyond = false, keyedGreyAndRgb[2] = {false, false};
    for (const PngPicture& p : pngKinds()) {
        SCOPED_TRACE(p.name);
        for (const PngChunk& chunk : p.chunks) chunkNames.push_back(chunk.name);
        if (p.colourType == COLOUR_PALETTE)
            for (uint8_t index : p.samples) beyond = beyond || size_t(index) * 3 >= p.palette.size();
        if (!p.key.empty()) {
            const Bytes alphas = alphasOf(p);
            EXPECT_NE(std::count(alphas.begin(), alphas.end(), 0), 0) << "the key occurs";
            keyedGreyAndRgb[p.colourType == COLOUR_RGB] = true;
        }
    }
    for (const char* name : {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs", "eXIf", "tEXt", "zTXt", "iTXt"}) {
        EXPECT_TRUE(isKeptChunk(name));
        EXPECT_NE(std::count(chunkNames.begin(), chunkNames.end(), name), 0) << name;
    }
    for (const char* name : {"tIME", "bKGD", "prVt"}) {
        EXPECT_FALSE(isKeptChunk(name));
        EXPECT_NE(std::count(chunkNames.begin(), chunkNames.end(), name), 0) << name;
    }
    EXPECT_TRUE(beyond);
    EXPECT_TRUE(keyedGreyAndRgb[0] && keyedGreyAndRgb[1]);
    PngPicture grey2;
    grey2.width = 4;
    grey2.height = 1;
    grey2.colourType = COLOUR_GREY;
    grey2.bitDepth = 2;
    grey2.samples = {0, 1, 2, 3};
    EXPECT_EQ(rgbOfPixels(grey2), (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
}

// ---- conversions

// Each picture to BMP, with each setting, is the file the tool writes for
// the BMP of its colours with that setting.
TEST(CliPng, PngToBmpIsWhatTheBmpOfTheSameColoursGives) {
    const KindFiles files;
    for (const PngSetting& setting : pngSettings()) {
        SCOPED_TRACE(setting.name);
        const std::string reference = files.bmpPath(setting.options, std::string("reference ") + setting.name);
        const std::string out = madeFolder(files.dir.file(std::string("from png ") + setting.name));
        const ToolRun r = convertInto(with(setting.options, {"--to", "bmp"}), files.pngs, out);
        EXPECT_EQ(r.exitStatus, 0) << r.said;
        EXPECT_EQ(r.said, totalsLine(files.pngs.size(), 0));
        EXPECT_EQ(namesIn(out), namesOf(files.kinds, ".bmp"));
        for (const PngPicture& kind : files.kinds) {
            SCOPED_TRACE(kind.name);
            const Bytes written = readBytes(inFolder(out, kind.name + ".bmp"));
            EXPECT_TRUE(isBmp(written));
            EXPECT_EQ(written, readBytes(inFolder(reference, kind.name + ".bmp")));
        }
    }
}

// Each picture to PNG, with each setting: the colour type, depth, indices,
// tRNS and alpha as formOfOutput says, the colours of the BMP path, the
// kept chunks byte for byte in their places and order, the others gone,
// never interlaced.
TEST(CliPng, PngToPngKeepsItsKindAndKeptChunksWithTheColoursOfTheBmpPath) {
    const KindFiles files;
    for (const PngSetting& setting : pngSettings()) {
        SCOPED_TRACE(setting.name);
        const std::string reference = files.bmpPath(setting.options, std::string("reference ") + setting.name);
        const std::string out = madeFolder(files.dir.file(std::string("from png ") + setting.name));
        const ToolRun r = convertInto(setting.options, files.pngs, out);
        EXPECT_EQ(r.exitStatus, 0) << r.said;
        EXPECT_EQ(r.said, totalsLine(files.pngs.size(), 0));
        EXPECT_EQ(namesIn(out), namesOf(files.kinds, ".png"));
        for (size_t i = 0; i < files.kinds.size(); ++i) {
            const PngPicture& kind = files.kinds[i];
            SCOPED_TRACE(kind.name);
            const BmpPixels colours = bmpPixelsIn(inFolder(reference, kind.name + ".bmp"));
            BmpPixels entries = {false, 0, 0, {}};
            if (kind.colourType == COLOUR_PALETTE) entries = bmpPixelsIn(inFolder(reference, kind.name + "-entries.bmp"));
            expectPngOutput(kind, readBytes(files.pngs[i]), readBytes(inFolder(out, kind.name + ".png")), colours,
                            entries.ok ? &entries : nullptr, setting.adjusts);
        }
    }
}

// BMP inputs of 24 and 8 bits to PNG: RGB of 8 bits, nothing else in the
// file, the colours the tool writes into a BMP with the same setting.
TEST(CliPng, BmpToPngIsRgb) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 0});
    Bytes indices;
    for (int i = 0; i < 8 * 5; ++i) indices.push_back(uint8_t(i * 29));
    const struct {
        const char* name;
        Bytes file;
    } inputs[] = {
        {"colourful24.bmp", colourfulBmp24(9, 5)},
        {"palette8.bmp", bmpFile(7, 5, 8, palette, indices)},  // rows of 7 padded to 8
    };
    for (const auto& input : inputs) {
        for (const PngSetting& setting : pngSettings()) {
            SCOPED_TRACE(testing::Message() << input.name << ", " << setting.name);
            TempDir dir;
            writeBytes(dir.file(input.name), input.file);
            const ToolRun png = runTool(with(setting.options, {dir.file(input.name), "-o", dir.file("out.png")}));
            EXPECT_EQ(png.exitStatus, 0) << png.said;
            EXPECT_EQ(png.said, "");
            const ToolRun bmp = runTool(with(setting.options, {dir.file(input.name), "-o", dir.file("out.bmp")}));
            EXPECT_EQ(bmp.exitStatus, 0) << bmp.said;
            const PngRead read = readPng(readBytes(dir.file("out.png")));
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.warnings, "");
            EXPECT_EQ(read.picture.colourType, COLOUR_RGB);
            EXPECT_EQ(read.picture.bitDepth, 8);
            EXPECT_FALSE(read.picture.interlaced);
            EXPECT_TRUE(read.picture.palette.empty());
            EXPECT_TRUE(read.picture.key.empty());
            EXPECT_TRUE(read.picture.chunks.empty());
            const BmpPixels reference = bmpPixelsIn(dir.file("out.bmp"));
            EXPECT_EQ(read.picture.width, reference.width);
            EXPECT_EQ(read.picture.height, reference.height);
            EXPECT_EQ(read.picture.samples, reference.rgb);
        }
    }
}

// Pictures as tall or as wide as the tool takes, one pixel the other way:
// written in either format, with the input's colours.
TEST(CliPng, TheTallestAndWidestPicturesAreWrittenInEitherFormat) {
    PngPicture tall, wide;
    tall.width = 1;
    tall.height = 1000001;  // beyond libpng's default limit of a million rows
    tall.colourType = COLOUR_GREY;
    for (uint32_t y = 0; y < tall.height; ++y) tall.samples.push_back(uint8_t(y * 7));
    wide.width = 1000000;
    wide.height = 1;
    wide.colourType = COLOUR_RGB;
    for (uint32_t x = 0; x < wide.width; ++x) wide.samples.insert(wide.samples.end(), {uint8_t(x), uint8_t(x >> 8), 9});
    TempDir dir;
    const struct {
        const char* name;
        Bytes file;
        Bytes colours;
    } inputs[] = {
        {"tall.png", writePng(tall), rgbOfPixels(tall)},
        {"tall.bmp", bmpOfPixels(tall), rgbOfPixels(tall)},
        {"wide.png", writePng(wide), rgbOfPixels(wide)},
        {"wide.bmp", bmpOfPixels(wide), rgbOfPixels(wide)},
    };
    for (const auto& input : inputs) {
        ASSERT_FALSE(input.file.empty()) << input.name;
        writeBytes(dir.file(input.name), input.file);
        for (const char* format : {"png", "bmp"}) {
            SCOPED_TRACE(testing::Message() << input.name << " to " << format);
            const std::string out = dir.file(std::string("out.") + format);
            const ToolRun r = runTool({dir.file(input.name), "-o", out});
            EXPECT_EQ(r.exitStatus, 0) << r.said;
            EXPECT_EQ(r.said, "");
            EXPECT_EQ(coloursOfOutput(readBytes(out)), input.colours);
            fs::remove(out);
        }
    }
}

// ---- which format an output gets, and its name

// Inputs are known by their signatures, whatever their names; the output
// of each row is in the format and under the name the row says, with the
// colours of the input it came from. Only the file's name has an extension:
// the inputs lie in a folder with a dot in its name.
TEST(CliPng, OutputsTakeTheirFormatFromTheOptionsAndTheirNames) {
    TempDir dir;
    const std::string in = madeFolder(dir.file("in.d"));
    const PngPicture pngSource = kindNamed("rgb8"), bmpSource = kindNamed("palette4");
    const Bytes png = writePng(pngSource), bmp = bmpOfPixels(bmpSource);
    const Bytes pngColours = rgbOfPixels(pngSource), bmpColours = rgbOfPixels(bmpSource);
    const struct Input {
        const char* name;
        const Bytes& file;
        const Bytes& colours;
    } inputs[] = {
        {"p.png", png, pngColours},         {"b.bmp", bmp, bmpColours},         {"png-named.bmp", png, pngColours},
        {"bmp-named.png", bmp, bmpColours}, {"plain", png, pngColours},         {"Upper.PNG", png, pngColours},
        {"two.dots.bmp", bmp, bmpColours}, {".hidden", png, pngColours},
    };
    const size_t inputCount = sizeof inputs / sizeof *inputs;
    for (const Input& input : inputs) writeBytes(inFolder(in, input.name), input.file);
    const auto findInput = [&](const std::string& name) -> const Input& {
        for (const Input& input : inputs)
            if (name == input.name) return input;
        return inputs[0];
    };

    const struct OneOutput {
        const char* input;
        std::vector<std::string> options;
        const char* output;
        bool png;
    } oneOutputs[] = {
        {"p.png", {}, "out.png", true},
        {"p.png", {}, "out.PNG", true},
        {"p.png", {}, "out.pNg", true},
        {"b.bmp", {}, "out.png", true},
        {"bmp-named.png", {}, "out.png", true},
        {"p.png", {}, "out.bmp", false},
        {"p.png", {}, "out", false},
        {"p.png", {}, "out.png.bmp", false},
        {"p.png", {}, "outpng", false},
        {"png-named.bmp", {}, "out.bmp", false},
        {"b.bmp", {}, "out.gif", false},
        {"p.png", {"--to", "bmp"}, "out.png", false},
        {"b.bmp", {"--to", "png"}, "out.bmp", true},
        {"p.png", {"--to=png"}, "out", true},
        {"b.bmp", {"--to=bmp"}, "out.PNG", false},
    };
    for (const OneOutput& row : oneOutputs) {
        SCOPED_TRACE(testing::Message() << row.input << " -o " << row.output << " with " << row.options.size()
                                        << " options");
        TempDir out;
        const ToolRun r = runTool(with(row.options, {inFolder(in, row.input), "-o", out.file(row.output)}));
        EXPECT_EQ(r.exitStatus, 0) << r.said;
        EXPECT_EQ(r.said, "");
        ASSERT_EQ(namesIn(out.path()), std::vector<std::string>{row.output});
        const Bytes written = readBytes(out.file(row.output));
        EXPECT_EQ(isPng(written), row.png);
        EXPECT_EQ(isBmp(written), !row.png);
        EXPECT_EQ(coloursOfOutput(written), findInput(row.input).colours);
    }

    // -d: each input's own format under its own name, or --to's format
    // under its name with the extension replaced or added (a name's
    // leading dot starts no extension).
    const struct FolderOutputs {
        std::vector<std::string> options;
        const char* format;  // "" for each input's own
        const char* names[inputCount];
    } folderOutputs[] = {
        {{},
         "",
         {"p.png", "b.bmp", "png-named.bmp", "bmp-named.png", "plain", "Upper.PNG", "two.dots.bmp", ".hidden"}},
        {{"--to", "bmp"},
         "bmp",
         {"p.bmp", "b.bmp", "png-named.bmp", "bmp-named.bmp", "plain.bmp", "Upper.bmp", "two.dots.bmp",
          ".hidden.bmp"}},
        {{"--to=png"},
         "png",
         {"p.png", "b.png", "png-named.png", "bmp-named.png", "plain.png", "Upper.png", "two.dots.png",
          ".hidden.png"}},
    };
    for (const FolderOutputs& row : folderOutputs) {
        SCOPED_TRACE(testing::Message() << "-d with --to " << row.format);
        TempDir out;
        std::vector<std::string> paths;
        for (const Input& input : inputs) paths.push_back(inFolder(in, input.name));
        const ToolRun r = convertInto(row.options, paths, out.path());
        EXPECT_EQ(r.exitStatus, 0) << r.said;
        EXPECT_EQ(r.said, totalsLine(paths.size(), 0));
        EXPECT_EQ(namesIn(out.path()), sorted(std::vector<std::string>(row.names, row.names + inputCount)));
        for (size_t i = 0; i < inputCount; ++i) {
            SCOPED_TRACE(row.names[i]);
            const Bytes written = readBytes(out.file(row.names[i]));
            const bool png = *row.format ? std::string(row.format) == "png" : isPng(inputs[i].file);
            EXPECT_EQ(isPng(written), png);
            EXPECT_EQ(isBmp(written), !png);
            EXPECT_EQ(coloursOfOutput(written), inputs[i].colours);
        }
    }
}

// Outputs named by --to that meet another file: two inputs whose names
// differ only in their extensions come to one output, which the first
// takes and the second is refused; an output that is an input is never
// written, also with --force; an existing file is replaced only with it.
TEST(CliPng, OutputsNamedByToThatMeetAnotherFile) {
    TempDir dir;
    const std::string in = madeFolder(dir.file("in")), out = madeFolder(dir.file("out"));
    const PngPicture picture = kindNamed("rgb8");
    const Bytes png = writePng(picture), bmp = colourfulBmp24(5, 4);
    const std::string xPng = inFolder(in, "x.png"), xBmp = inFolder(in, "x.bmp");
    writeBytes(xPng, png);
    writeBytes(xBmp, bmp);

    const ToolRun both = convertInto({"--to", "png"}, {xPng, xBmp}, out);
    EXPECT_EQ(both.exitStatus, 1) << both.said;
    EXPECT_EQ(causeFor(both.said, inFolder(out, "x.png")), "not written: it is already the output of " + xPng)
        << both.said;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"x.png"});
    EXPECT_EQ(coloursOfOutput(readBytes(inFolder(out, "x.png"))), rgbOfPixels(picture));

    const ToolRun overInput = convertInto({"--to", "png", "--force"}, {xPng}, in);
    EXPECT_EQ(overInput.exitStatus, 1) << overInput.said;
    EXPECT_EQ(causeFor(overInput.said, xPng), "not written: it is an input file, which is never written over")
        << overInput.said;

    const ToolRun overOther = convertInto({"--to", "bmp"}, {xPng}, in);
    EXPECT_EQ(overOther.exitStatus, 1) << overOther.said;
    EXPECT_EQ(causeFor(overOther.said, xBmp), "already exists (use --force to replace it)") << overOther.said;
    EXPECT_EQ(readBytes(xPng), png);
    EXPECT_EQ(readBytes(xBmp), bmp);
    EXPECT_EQ(namesIn(in), (std::vector<std::string>{"x.bmp", "x.png"}));

    const ToolRun forced = convertInto({"--to", "bmp", "--force"}, {xPng}, in);
    EXPECT_EQ(forced.exitStatus, 0) << forced.said;
    EXPECT_EQ(coloursOfOutput(readBytes(xBmp)), rgbOfPixels(picture));
    EXPECT_TRUE(isBmp(readBytes(xBmp)));
}

// --to takes bmp or png, --png-level a whole number from 0 to 9, in
// either GNU form; anything else is a usage error, and nothing is written.
TEST(CliPng, FormatsAndLevelsAreBmpOrPngAndZeroToNine) {
    TempDir dir;
    writeBytes(dir.file("in.png"), writePng(kindNamed("rgb8")));
    const struct Row {
        std::vector<std::string> options;
        int exitStatus;
    } rows[] = {
        {{"--to", "png"}, 0},          {{"--to=bmp"}, 0},           {{"--png-level", "0"}, 0},
        {{"--png-level=9"}, 0},        {{"--to", "gif"}, 2},        {{"--to="}, 2},
        {{"--png-level", "10"}, 2},    {{"--png-level", "-1"}, 2},  {{"--png-level", "six"}, 2},
        {{"--png-level=4.5"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options.back());
        const ToolRun r = runTool(with(row.options, {dir.file("in.png"), "-o", dir.file("out.png")}));
        EXPECT_EQ(r.exitStatus, row.exitStatus) << r.said;
        if (row.exitStatus == 0) {
            EXPECT_EQ(r.said, "");
            EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in.png", "out.png"}));
        } else {
            const std::string option = row.options[0].substr(0, row.options[0].find('='));
            EXPECT_NE(r.said.find(option), std::string::npos) << r.said;
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"in.png"});
        }
        fs::remove(dir.file("out.png"));
    }
}

// --png-level L is zlib's level L, as the stream's header says (level 0:
// stored blocks), 6 without it; the pixels are the same at every level.
TEST(CliPng, PngLevelIsZlibsLevel) {
    TempDir dir;
    writeBytes(dir.file("bmp.bmp"), colourfulBmp24(64, 48));
    writeBytes(dir.file("png.png"), writePng(kindNamed("rgba8")));
    for (const char* input : {"bmp.bmp", "png.png"}) {
        SCOPED_TRACE(input);
        const std::string at = dir.file(input);
        ASSERT_EQ(runTool({"--hue", "40", at, "-o", dir.file("default.png")}).exitStatus, 0);
        const Bytes byDefault = readBytes(dir.file("default.png"));
        const PngRead defaultRead = readPng(byDefault);
        ASSERT_TRUE(defaultRead.ok) << defaultRead.error;
        const Bytes defaultStream = idatStreamOf(byDefault);
        ASSERT_GE(defaultStream.size(), 3u);
        EXPECT_EQ(defaultStream[1] >> 6, zlibLevelFlags(6));
        std::vector<Bytes> files;
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(level);
            const std::string out = dir.file("level" + std::to_string(level) + ".png");
            const ToolRun r = runTool({"--png-level", std::to_string(level), "--hue", "40", at, "-o", out});
            EXPECT_EQ(r.exitStatus, 0) << r.said;
            EXPECT_EQ(r.said, "");
            files.push_back(readBytes(out));
            const PngRead read = readPng(files.back());
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.picture.samples, defaultRead.picture.samples);
            const Bytes stream = idatStreamOf(files.back());
            ASSERT_GE(stream.size(), 3u);
            EXPECT_EQ(stream[1] >> 6, zlibLevelFlags(level));
            if (level == 0) {
                EXPECT_EQ(stream[2] >> 1 & 3, 0) << "a stored block";
            }
        }
        EXPECT_EQ(files[6], byDefault);
        if (std::string(input) == "bmp.bmp") {
            EXPECT_GT(files[0].size(), files[9].size());
        }
        fs::remove(dir.file("default.png"));
        for (int level = 0; level <= 9; ++level) fs::remove(dir.file("level" + std::to_string(level) + ".png"));
    }
}

// ---- refusals

// Each row is refused alone: exit status 1, the file named with its cause,
// and nothing left in the output's folder (no output, no temporary). A
// damaged PNG's cause is libpng's own text behind "damaged PNG: ".
TEST(CliPng, FilesItCannotTakeAreRefusedWithTheirCause) {
    const Bytes good = writePng(kindNamed("rgb8"));
    const Bytes chunky = writePng(kindNamed("rgb8-iccp"));
    const Bytes grey = writePng(kindNamed("grey8"));
    const PngChunkSpan ihdr = spanOf(good, "IHDR"), idat = spanOf(good, "IDAT");
    const PngChunkSpan text = spanOf(chunky, "tEXt"), greyHeader = spanOf(grey, "IHDR");
    const size_t idatCrc = idat.offset + 8 + idat.length;
    Bytes headerAndEnd = Bytes(good.begin(), good.begin() + long(ihdr.offset + 25));
    appendChunk(headerAndEnd, "IEND", {});
    struct Row {
        std::string name;
        Bytes file;
        std::string cause;  // DAMAGED: libpng's text behind it
    };
    std::vector<Row> rows = {
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, "not a BMP or PNG file"},
        {"empty.png", {}, "not a BMP or PNG file"},
        {"gif.bmp", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a BMP or PNG file"},
        // Bytes 4 to 7 of the signature as text-mode copies and others spoil them.
        {"signature4.png", withByte(good, 4, '\n'), DAMAGED},
        {"signature5.png", withByte(good, 5, '\r'), DAMAGED},
        {"signature6.png", withByte(good, 6, 0), DAMAGED},
        {"signature7.png", withByte(good, 7, '\r'), DAMAGED},
        {"ihdr-crc.png", withByte(good, ihdr.offset + 8 + 13, good[ihdr.offset + 8 + 13] ^ 1), DAMAGED},
        {"ihdr-changed.png", withByte(good, ihdr.offset + 8 + 3, 14), DAMAGED},
        {"idat-crc.png", withByte(good, idatCrc, good[idatCrc] ^ 0xFF), DAMAGED},
        {"zlib-header.png", withDataByte(good, idat, 1, good[idat.offset + 9] ^ 1), DAMAGED},
        {"zlib-block-type.png", withDataByte(good, idat, 2, good[idat.offset + 10] | 6), DAMAGED},
        {"idat-cut-short.png", withLength(good, idat, idat.length / 2), DAMAGED},
        {"idat-longer-than-the-file.png", withLength(good, idat, uint32_t(good.size())), DAMAGED},
        {"idat-2^31-1.png", withLength(good, idat, 0x7FFFFFFF), DAMAGED},
        {"idat-2^32-1.png", withLength(good, idat, 0xFFFFFFFF), DAMAGED},
        {"text-longer-than-the-file.png", withLength(chunky, text, uint32_t(chunky.size())), DAMAGED},
        {"no-idat.png", headerAndEnd, DAMAGED},
        {"palette-without-plte.png", withDataByte(grey, greyHeader, 9, COLOUR_PALETTE), DAMAGED},
        {"depth-3.png", withDataByte(grey, greyHeader, 8, 3), DAMAGED},
        {"colour-type-5.png", withDataByte(grey, greyHeader, 9, 5), DAMAGED},
        {"interlace-2.png", withDataByte(grey, greyHeader, 12, 2), DAMAGED},
        // Wider than the tool's rows, as a BMP would be: said in its words.
        {"huge-2^31-1-square.png", sixtyBytesClaiming(0x7FFFFFFF, 0x7FFFFFFF, 8, COLOUR_RGBA),
         "too wide: 2147483647 pixels (at most 1000000 a row)"},
        {"huge-million-square.png", sixtyBytesClaiming(1000000, 1000000, 8, COLOUR_RGBA), DAMAGED},
        {"huge-2^31-1-tall.png", sixtyBytesClaiming(1, 0x7FFFFFFF, 1, COLOUR_GREY), DAMAGED},
        {"huge-2^31-wide.png", sixtyBytesClaiming(0x80000000u, 1, 8, COLOUR_RGB), DAMAGED},
        {"zero-width.png", sixtyBytesClaiming(0, 7, 8, COLOUR_RGB), DAMAGED},
    };
    for (const PngPicture& deep : sixteenBitKinds())
        rows.push_back({deep.name + ".png", writePng(deep), "16-bit PNG channels are not supported"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeBytes(dir.file(row.name), row.file);
        const ToolRun r = runTool({"--hue", "10", dir.file(row.name), "-o", dir.file("out.png")});
        EXPECT_EQ(r.exitStatus, 1) << r.said;
        const std::string cause = causeFor(r.said, dir.file(row.name));
        if (row.cause == DAMAGED) {
            EXPECT_TRUE(isDamagedCause(cause)) << r.said;
        } else {
            EXPECT_EQ(cause, row.cause) << r.said;
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{row.name});
    }
}

// Files with more kept chunks than libpng holds by default, or with one
// larger than it holds: each is written with all of them, byte for byte,
// or refused with its cause and no output; never written with some lost.
TEST(CliPng, KeptChunksAreCopiedAllOrTheFileIsRefused) {
    const auto withTexts = [](int count) {
        PngPicture picture = kindNamed("rgb8");
        for (int i = 0; i < count; ++i) {
            const std::string keyword = "Key" + std::to_string(i);
            Bytes data(keyword.begin(), keyword.end());
            data.insert(data.end(), {0, uint8_t('a' + i % 26)});
            picture.chunks.push_back({"tEXt", data, i % 2 ? PLACE_AFTER_IDAT : PLACE_BEFORE_PLTE});
        }
        return picture;
    };
    PngPicture large = kindNamed("rgb8");
    Bytes words = {'B', 'i', 'g', 0};
    words.resize(words.size() + (17u << 20), 'w');
    large.chunks.push_back({"tEXt", words, PLACE_AFTER_IDAT});
    const std::string tooMany = "its chunks to copy (colour profile, Exif, text) exceed 16 MiB or 1000 chunks";
    struct Case {
        const char* name;
        PngPicture picture;
        bool written;
    } cases[] = {
        {"1000 chunks", withTexts(1000), true},
        {"1001 chunks", withTexts(1001), false},
        {"a chunk of 17 MiB", large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes input = writePng(c.picture);
        ASSERT_FALSE(input.empty());
        writeBytes(dir.file("in.png"), input);
        const ToolRun r = runTool({"--hue", "30", dir.file("in.png"), "-o", dir.file("out.png")});
        if (c.written) {
            EXPECT_EQ(r.exitStatus, 0) << r.said;
            EXPECT_EQ(r.said, "");
            const PngRead out = readPng(readBytes(dir.file("out.png")));
            ASSERT_TRUE(out.ok) << out.error;
            EXPECT_EQ(out.picture.chunks.size(), c.picture.chunks.size());
            EXPECT_TRUE(out.picture.chunks == keptChunksOf(input));
        } else {
            EXPECT_EQ(r.exitStatus, 1) << r.said;
            EXPECT_EQ(causeFor(r.said, dir.file("in.png")), tooMany) << r.said;
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"in.png"});
        }
    }
}

// A small file cut after each of its bytes, all in one batch: each cut is
// named as a damaged PNG, and nothing is written.
TEST(CliPng, AFileCutAtAnyByteIsADamagedPng) {
    const Bytes file = smallPaletteFile();
    ASSERT_TRUE(walkChunks(file).ok);
    TempDir dir;
    const std::string in = madeFolder(dir.file("in")), out = madeFolder(dir.file("out"));
    std::vector<std::string> inputs;
    for (size_t size = 1; size < file.size(); ++size) {
        char name[32];
        std::snprintf(name, sizeof name, "cut%03u.png", static_cast<unsigned>(size));
        inputs.push_back(inFolder(in, name));
        writeBytes(inputs.back(), Bytes(file.begin(), file.begin() + long(size)));
    }
    const ToolRun r = convertInto({"--hue", "10"}, inputs, out);
    EXPECT_EQ(r.exitStatus, 1);
    for (const std::string& input : inputs) {
        const std::string cause = causeFor(r.said, input);
        EXPECT_TRUE(isDamagedCause(cause)) << input << ": " << cause;
    }
    EXPECT_NE(r.said.find(totalsLine(0, inputs.size())), std::string::npos) << r.said;
    EXPECT_EQ(namesIn(out), std::vector<std::string>());
}

// ---- the same bytes

// The same batch gives the same files, byte for byte, with one job and
// with three.
TEST(CliPng, OutputsDoNotDependOnTheNumberOfJobs) {
    const KindFiles files;
    const std::vector<std::string> optionSets[] = {
        {"--hue", "77", "--saturation", "15", "--value", "-5"},
        {"--png-level", "9"},
        {"--to", "bmp", "--hue", "30"},
        {"--hue", "200", "--keep=ff00ff", "--only-hues", "300-100", "--to", "png"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        TempDir one, three;
        const ToolRun a = convertInto(with({"-j", "1"}, options), files.pngs, one.path());
        const ToolRun b = convertInto(with({"-j", "3"}, options), files.pngs, three.path());
        EXPECT_EQ(a.exitStatus, 0) << a.said;
        EXPECT_EQ(b.exitStatus, 0) << b.said;
        ASSERT_EQ(namesIn(one.path()), namesIn(three.path()));
        EXPECT_EQ(namesIn(one.path()).size(), files.kinds.size());
        for (const std::string& name : namesIn(one.path()))
            EXPECT_EQ(readBytes(one.file(name)), readBytes(three.file(name))) << name;
    }
}

// With the test setting's small pieces (a row each, or a few rows, in
// bands of three pieces) every kind with every setting is written in
// pieces beside the other threads, the same bytes at -j 1 and -j 3: one
// zlib stream cut at each piece, of the filtered rows libpng makes of the
// pixels it gives such small pictures by default, which it decodes to.
TEST(CliPng, PiecesForcedSmallAreOneStreamOfTheSamePicture) {
    const KindFiles files;
    for (const PngSetting& setting : pngSettings()) {
        SCOPED_TRACE(setting.name);
        const std::string byLibpng = madeFolder(files.dir.file(std::string("libpng ") + setting.name));
        const ToolRun plain = convertInto(setting.options, files.pngs, byLibpng);
        ASSERT_EQ(plain.exitStatus, 0) << plain.said;
        for (const char* pieceBytes : {"1", "100"}) {
            SCOPED_TRACE(std::string("pieces of ") + pieceBytes);
            const ScopedEnvironment pieces(PIECE_BYTES_VARIABLE, pieceBytes);
            TempDir one, three;
            const ToolRun a = convertInto(with({"-j", "1"}, setting.options), files.pngs, one.path());
            const ToolRun b = convertInto(with({"-j", "3"}, setting.options), files.pngs, three.path());
            EXPECT_EQ(a.exitStatus, 0) << a.said;
            EXPECT_EQ(b.exitStatus, 0) << b.said;
            for (const PngPicture& kind : files.kinds) {
                SCOPED_TRACE(kind.name);
                const std::string name = kind.name + ".png";
                const Bytes written = readBytes(one.file(name));
                EXPECT_EQ(readBytes(three.file(name)), written);
                EXPECT_EQ(differenceFromLibpng(readBytes(inFolder(byLibpng, name)), written,
                                               static_cast<uint32_t>(std::stoul(pieceBytes))),
                          "");
            }
        }
    }
}

// ---- pictures of many bands

namespace {

// A picture of width × height RGB pixels of many colours, as tall as
// several bands (band_plan.h: at least 256 KiB of rows a band).
PngPicture manyBandPicture(uint32_t width, uint32_t height, bool interlaced) {
    PngPicture p;
    p.name = interlaced ? "bands-interlaced" : "bands";
    p.width = width;
    p.height = height;
    p.colourType = COLOUR_RGB;
    p.interlaced = interlaced;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                p.samples.push_back(static_cast<uint8_t>((x * 7 + y * 3 + c * 85) ^ ((x * y) >> 5)));
    return p;
}

// An RLE8 BMP of width × height (width a multiple of 4, under 255 × 4):
// each row four runs of indices that change from row to row, every
// seventh row left to the end of line, an end of picture after the last.
Bytes manyBandRle8(int32_t width, int32_t height) {
    Bytes file = claimingHead(width, height, 8, 1);
    file.resize(file.size() - 2);  // its end of picture comes after the rows
    for (int32_t y = 0; y < height; ++y) {
        if (y % 7 != 3)
            for (int32_t run = 0; run < 4; ++run)
                file.insert(file.end(), {static_cast<uint8_t>(width / 4), static_cast<uint8_t>(y * 5 + run * 60)});
        file.insert(file.end(), {0, 0});
    }
    file.insert(file.end(), {0, 1});
    putLe32(file, 2, static_cast<uint32_t>(file.size()));
    putLe32(file, 34, static_cast<uint32_t>(file.size() - 1078));
    return file;
}

// The BMP the tool writes of input with options.
Bytes bmpWritten(const std::vector<std::string>& options, const std::string& input, const std::string& output) {
    const ToolRun r = runTool(with(options, {input, "-f", "-o", output}));
    EXPECT_EQ(r.exitStatus, 0) << r.said;
    return readBytes(output);
}

}  // namespace

// Bands go through in the input's order of rows or the other way round
// (a PNG's from the top, a BMP's from the bottom), and a PNG's rows are
// read again where a band lies above where its decoder stands: in every
// direction the pictures of many bands are the same as through the BMP
// path, with and without an adjustment.
TEST(CliPng, PicturesOfManyBandsInEitherDirection) {
    TempDir dir;
    const PngPicture flat = manyBandPicture(640, 1100, false);
    writeBytes(dir.file("flat.png"), writePng(flat));
    writeBytes(dir.file("interlaced.png"), writePng(manyBandPicture(640, 1100, true)));
    writeBytes(dir.file("colours.bmp"), bmpOfPixels(flat));
    writeBytes(dir.file("rle8.bmp"), manyBandRle8(320, 1500));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--hue", "140", "--value", "-20"},
          std::vector<std::string>{"--hue", "140", "--value", "-20", "--only-hues", "300-120", "--keep=000000"}}) {
        SCOPED_TRACE(options.empty() ? "as they are" : options.size() > 4 ? "adjusted in part" : "adjusted");
        const Bytes expected = bmpWritten(options, dir.file("colours.bmp"), dir.file("expected.bmp"));
        for (const char* input : {"flat.png", "interlaced.png", "colours.bmp"}) {
            SCOPED_TRACE(input);
            EXPECT_EQ(bmpWritten(options, dir.file(input), dir.file("out.bmp")), expected);
            const ToolRun toPng = runTool(with(options, {dir.file(input), "-f", "-o", dir.file("out.png")}));
            EXPECT_EQ(toPng.exitStatus, 0) << toPng.said;
            EXPECT_EQ(bmpWritten({}, dir.file("out.png"), dir.file("back.bmp")), expected);
        }
        const Bytes rle8 = bmpWritten(options, dir.file("rle8.bmp"), dir.file("rle8-out.bmp"));
        const ToolRun toPng = runTool(with(options, {dir.file("rle8.bmp"), "-f", "-o", dir.file("rle8.png")}));
        EXPECT_EQ(toPng.exitStatus, 0) << toPng.said;
        EXPECT_EQ(bmpWritten({}, dir.file("rle8.png"), dir.file("rle8-back.bmp")), rle8);
    }
}

namespace {

// A tRNS colour whose values have bits above the picture's depth, which a
// valid file has not: libpng warns and reads the key's bits at the depth
// (its expansion masks the key so), and its writer takes no other key.
struct HighKeyCase {
    const char* name;
    int colourType;
    int bitDepth;
    Bytes key;         // in range, as libpng writes it
    uint8_t highBits;  // then set in each value's high byte
};

const HighKeyCase HIGH_KEY_CASES[] = {
    {"grey, 2 bits", COLOUR_GREY, 2, {1}, 0x01},
    {"grey, 8 bits", COLOUR_GREY, 8, {77}, 0x02},
    {"RGB, 8 bits", COLOUR_RGB, 8, {200, 30, 90}, 0x01},
};

// A 5 × 3 picture of samples through the depth, the key every fourth pixel.
PngPicture keyedPicture(const HighKeyCase& c) {
    PngPicture p;
    p.width = 5;
    p.height = 3;
    p.colourType = c.colourType;
    p.bitDepth = c.bitDepth;
    p.key = c.key;
    const uint32_t values = 1u << c.bitDepth;
    for (uint32_t i = 0; i < p.width * p.height; ++i) {
        for (size_t k = 0; k < c.key.size(); ++k)
            p.samples.push_back(i % 4 == 1 ? c.key[k] : static_cast<uint8_t>((i * 37 + k * 11) % values));
    }
    return p;
}

// file with highBits in the high byte of each tRNS value.
Bytes withHighKeyBits(Bytes file, uint8_t highBits) {
    for (const PngChunkSpan& span : walkChunks(file).spans) {
        if (span.name != "tRNS") continue;
        for (uint32_t at = 0; at < span.length; at += 2) file[span.offset + 8 + at] = highBits;
        refreshCrc(file, span);
    }
    return file;
}

}  // namespace

// The tool reads such a key as libpng does: written as PNG without an
// adjustment the picture keeps the key's bits at the depth (libpng's
// writer would drop the whole key), and with one its alpha is 0 exactly
// where the input's colour is that key, as a reader of the input sees it.
TEST(CliPng, AKeysBitsAboveTheDepthAreLeftOutAsLibpngLeavesThem) {
    TempDir dir;
    for (const HighKeyCase& c : HIGH_KEY_CASES) {
        SCOPED_TRACE(c.name);
        const PngPicture picture = keyedPicture(c);
        writeBytes(dir.file("in.png"), withHighKeyBits(writePng(picture), c.highBits));
        const PngRead input = readPng(readBytes(dir.file("in.png")));
        ASSERT_TRUE(input.ok) << input.error;
        EXPECT_NE(input.warnings, "");  // libpng's words on the key

        const ToolRun keep = runTool({dir.file("in.png"), "-f", "-o", dir.file("kept.png")});
        EXPECT_EQ(keep.exitStatus, 0) << keep.said;
        const PngRead kept = readPng(readBytes(dir.file("kept.png")));
        ASSERT_TRUE(kept.ok) << kept.error;
        EXPECT_EQ(kept.picture.colourType, c.colourType);
        EXPECT_EQ(kept.picture.key, c.key);

        const ToolRun adjust = runTool({"--hue", "90", dir.file("in.png"), "-f", "-o", dir.file("adjusted.png")});
        EXPECT_EQ(adjust.exitStatus, 0) << adjust.said;
        const PngRead adjusted = readPng(readBytes(dir.file("adjusted.png")));
        ASSERT_TRUE(adjusted.ok) << adjusted.error;
        ASSERT_EQ(adjusted.picture.colourType, COLOUR_RGBA);
        const size_t channels = c.key.size();
        for (size_t i = 0; i < picture.width * picture.height; ++i) {
            const bool isKey = std::equal(c.key.begin(), c.key.end(), picture.samples.begin() + i * channels);
            EXPECT_EQ(adjusted.picture.samples[4 * i + 3], isKey ? 0 : 255) << "pixel " << i;
        }
    }
}

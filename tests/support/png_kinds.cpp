/*
 * Builds small test pictures in memory from fixed formulas, encodes them and writes them out as
 * PNG files. picture() sets name, size, colour type and depth; the builders on top of it add
 * palette or key and let samplesOf() fill in the pixels; interlaced(), renamed() and withChunks()
 * return altered copies. A palette has to be in place before samplesOf() runs, since indices are
 * taken modulo its size. A picture's name becomes its file name, so names have to stay distinct
 * within the table.
 */
#include "support/png_kinds.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace {

// Saturated colours, black, white and greys first: every palette starts
// with them and the RGB patterns use them throughout.
const uint8_t SWATCHES[][3] = {
    {255, 0, 0}, {0, 255, 0},   {0, 0, 255},     {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
    {0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {64, 64, 64},  {200, 30, 90}, {17, 140, 230},
};
const size_t SWATCH_COUNT = sizeof SWATCHES / sizeof *SWATCHES;
// Swatch 10. putRgb() puts it at (10, 0), where (10 + 0) % 3 is 1 and (10 + 2 * 0) % 12 is 10, so
// a 13-pixel row does hold the key colour.
const uint8_t RGB_KEY[3] = {200, 30, 90};  // one of the swatches

// ---- samples

uint8_t greySample(uint32_t x, uint32_t y, int depth) {
    // 83 is odd and so shares no factor with 256: the 91 values of x + 13 * y in a 13 × 7 picture
    // give 91 different greys.
    if (depth == 8) return static_cast<uint8_t>((x + 13 * y) * 83 % 256);  // 0 at (0, 0), 255 at (11, 2)
    return static_cast<uint8_t>((x * 5 + y * 3) % (1u << depth));         // every value of the depth
}

// Five steps from 0 to 255.
uint8_t alphaSample(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * 3 + y) % 5 * 255 / 4); }

void putRgb(Bytes& samples, uint32_t x, uint32_t y) {
    // Two diagonals in three take a swatch; the third takes a computed colour whose channels wrap
    // modulo 256. (2, 0) gives 38, 6, 229.
    if ((x + y) % 3 != 2) {
        const uint8_t* swatch = SWATCHES[(x + 2 * y) % SWATCH_COUNT];
        samples.insert(samples.end(), swatch, swatch + 3);
    } else {
        samples.insert(samples.end(), {uint8_t(x * 19 + y * 7), uint8_t(x * 3 + y * 31), uint8_t(255 - x * 13 - y * 5)});
    }
}

Bytes samplesOf(const PngPicture& p) {
    Bytes samples;
    const uint32_t indices = p.colourType == COLOUR_PALETTE ? static_cast<uint32_t>(p.palette.size() / 3) : 0;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) switch (p.colourType) {
            case COLOUR_GREY: samples.push_back(greySample(x, y, p.bitDepth)); break;
            case COLOUR_GREY_ALPHA: samples.insert(samples.end(), {greySample(x, y, 8), alphaSample(x, y)}); break;
            case COLOUR_RGB: putRgb(samples, x, y); break;
            case COLOUR_RGBA:
                putRgb(samples, x, y);
                samples.push_back(alphaSample(x, y));
                break;
            // In a 13 × 7 picture x + 2 * y ends at 12 + 12 = 24, so a palette of 40 keeps entries
            // that no pixel uses, while one of 11 wraps and uses all of them.
            case COLOUR_PALETTE: samples.push_back(static_cast<uint8_t>((x + 2 * y) % indices)); break;
            }
    return samples;
}

// entries colours: the swatches, then colours of their own.
Bytes paletteOf(uint32_t entries) {
    Bytes palette;
    for (uint32_t i = 0; i < entries; ++i) {
        // Past the 12 swatches the bytes wrap modulo 256: entry 12 is 188, 123, 73. As 37 is odd,
        // the red values of entries 12 to 255 are all different.
        if (i < SWATCH_COUNT)
            palette.insert(palette.end(), SWATCHES[i], SWATCHES[i] + 3);
        else
            palette.insert(palette.end(), {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 91 + 5)});
    }
    return palette;
}

Bytes alphasOf(uint32_t count) {
    Bytes alphas;
    // Starts 0, 97, 194, 35, 132: entry 0 is fully transparent, and as 97 is odd no alpha repeats
    // within 256 entries.
    for (uint32_t i = 0; i < count; ++i) alphas.push_back(static_cast<uint8_t>(i * 97 % 256));
    return alphas;
}

// ---- chunk data, each as the standard lays it out

Bytes be32Bytes(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// A braced part such as {0} or {1} becomes that one byte, not a count of zero bytes, because list
// initialization prefers the initializer-list constructor.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes zlibOf(const Bytes& data, int level = 9) {
    // size goes in as the room in out and comes back as the bytes written. compressBound() covers
    // the worst case, so output longer than the input, as at level 0, still fits.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("zlib cannot compress a chunk");
    out.resize(size);
    return out;
}

Bytes gamaData() { return be32Bytes(45455); }  // 1 / 2.2, sRGB's

Bytes chrmData() {  // sRGB's white point and primaries
    Bytes data;
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
        const Bytes b = be32Bytes(v);
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}

// A 132-byte ICC profile of no tags for colourSpace ("RGB " or "GRAY"):
// the header as the ICC lays it out, with the D50 illuminant.
Bytes iccProfile(const char* colourSpace) {
    Bytes profile(132, 0);
    // Overwrites in place without growing the profile, so at plus the length of b has to stay
    // within 132; the last field ends at 68 + 12 = 80.
    const auto put = [&profile](size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), profile.begin() + long(at)); };
    put(0, be32Bytes(132));
    put(8, {2, 0x10, 0, 0});
    put(12, text("mntr"));
    put(16, text(colourSpace));
    put(20, text("XYZ "));
    put(36, text("acsp"));
    // X, Y and Z as 16.16 fixed point: 0xF6D6 / 65536 is 0.9642, 0x00010000 is 1 and 0xD32D /
    // 65536 is 0.8249.
    put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});
    return profile;
}

// The profile stored uncompressed (zlib level 0): libpng 1.6.39 takes the
// first 81 bytes of an iCCP chunk for its keyword and wants 11 more behind
// them, so that a shorter chunk reads as "too short", however valid.
Bytes iccpData(const char* colourSpace) {
    // The two zeros are the keyword's terminator and the compression method. 12 bytes of keyword,
    // these 2 and the 132 stored profile bytes already make 146, above the 81 + 11 = 92 wanted.
    return joined({text("tonvale test"), {0, 0}, zlibOf(iccProfile(colourSpace), 0)});
}

Bytes physData() { return joined({be32Bytes(2835), be32Bytes(3780), {1}}); }

// A big-endian TIFF header and an empty first directory.
Bytes exifData() { return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}; }

Bytes textData(const std::string& keyword, const std::string& words) { return joined({text(keyword), {0}, text(words)}); }

Bytes ztxtData(const std::string& keyword, const std::string& words) {
    return joined({text(keyword), {0, 0}, zlibOf(text(words))});
}

Bytes itxtData(const std::string& keyword, bool compressed, const std::string& words) {
    // Compression flag and method follow the keyword's zero. The flag has to agree with the last
    // part, which is a zlib stream just when compressed is set.
    return joined({text(keyword), {0, uint8_t(compressed ? 1 : 0), 0}, text("ja"), {0},
                   text("\xE8\xAA\xAC\xE6\x98\x8E"), {0},  // 説明, UTF-8
                   compressed ? zlibOf(text(words)) : text(words)});
}

Bytes timeData() { return {0x07, 0xEA, 12, 25, 10, 30, 0}; }

// ---- the table

PngPicture picture(const std::string& name, int colourType, int depth, uint32_t width = 13, uint32_t height = 7) {
    PngPicture p;
    p.name = name;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.bitDepth = depth;
    return p;
}

PngPicture grey(int depth, bool keyed) {
    PngPicture p = picture("grey" + std::to_string(depth) + (keyed ? "-key" : ""), COLOUR_GREY, depth);
    // At depth 4 this is 25 % 16 = 9, the sample at (5, 0); at depth 8 it is 415 % 256 = 159.
    if (keyed) p.key = {greySample(5, 0, depth)};  // present in the picture
    p.samples = samplesOf(p);
    return p;
}

// A palette picture of entries colours at depth, alphas of its first
// entries (none: no tRNS); with beyond, its indices run to 2^depth - 1
// whatever the entries.
PngPicture palette(const std::string& name, int depth, uint32_t entries, uint32_t alphas, bool beyond = false) {
    PngPicture p = picture(name, COLOUR_PALETTE, depth);
    // samplesOf() takes its index range from this palette, so it has to be full-sized here and cut
    // afterwards. palette4-beyond-trns starts with 16 entries, gets indices 0 to 15 and keeps 9
    // colours, which leaves indices 9 to 15 without one.
    p.palette = paletteOf(beyond ? 1u << depth : entries);
    p.samples = samplesOf(p);
    p.palette.resize(entries * 3);
    p.paletteAlphas = alphasOf(alphas);
    return p;
}

PngPicture rgb(bool keyed, uint32_t width = 13, uint32_t height = 7) {
    // The name leaves the size out: a picture of another size needs renamed(), or it would share
    // the file name of the 13 × 7 one.
    PngPicture p = picture(keyed ? "rgb8-key" : "rgb8", COLOUR_RGB, 8, width, height);
    if (keyed) p.key.assign(RGB_KEY, RGB_KEY + 3);
    p.samples = samplesOf(p);
    return p;
}

PngPicture ofType(const std::string& name, int colourType) {
    PngPicture p = picture(name, colourType, 8);
    p.samples = samplesOf(p);
    return p;
}

PngPicture interlaced(PngPicture p) {
    // Works on a copy, so a picture already in the table stays as it is. The samples keep their
    // plain row order.
    p.name += "-interlaced";
    p.interlaced = true;
    return p;
}

PngPicture renamed(PngPicture p, const std::string& name) {
    p.name = name;
    return p;
}

PngPicture withChunks(PngPicture p, const std::string& suffix, std::vector<PngChunk> chunks) {
    p.name += "-" + suffix;
    p.chunks = std::move(chunks);
    return p;
}

// Chunks at every place the standard allows them, in orders of their own
// rather than libpng's, with dropped ones among them.
std::vector<PngPicture> picturesWithChunks() {
    // No picture carries both iCCP and sRGB, and a profile's colour space follows its picture's.
    // bKGD changes with the colour type: an index byte for the palette, 2 bytes for grey, 6 for
    // RGBA.
    return {
        withChunks(rgb(false), "iccp",
                   {
                       {"gAMA", gamaData(), PLACE_BEFORE_PLTE},
                       {"iCCP", iccpData("RGB "), PLACE_BEFORE_PLTE},
                       {"tEXt", textData("Title", "Tonvale test picture"), PLACE_BEFORE_PLTE},
                       {"pHYs", physData(), PLACE_BEFORE_PLTE},
                       {"prVt", {1, 2, 3, 4, 5}, PLACE_BEFORE_PLTE},
                       {"eXIf", exifData(), PLACE_BEFORE_PLTE},
                       {"zTXt", ztxtData("Comment", "written after the pixels"), PLACE_AFTER_IDAT},
                       {"tIME", timeData(), PLACE_AFTER_IDAT},
                       {"iTXt", itxtData("Description", true, "compressed international text"), PLACE_AFTER_IDAT},
                       {"tEXt", textData("Author", "the tests"), PLACE_AFTER_IDAT},
                   }),
        withChunks(palette("palette8", 8, 40, 0), "srgb",
                   {
                       {"cHRM", chrmData(), PLACE_BEFORE_PLTE},
                       {"tIME", timeData(), PLACE_BEFORE_PLTE},
                       {"sRGB", {0}, PLACE_BEFORE_PLTE},
                       {"tEXt", textData("Title", "before the palette"), PLACE_BEFORE_PLTE},
                       {"gAMA", gamaData(), PLACE_BEFORE_PLTE},
                       {"bKGD", {3}, PLACE_BETWEEN_PLTE_AND_IDAT},
                       {"pHYs", physData(), PLACE_BETWEEN_PLTE_AND_IDAT},
                       {"iTXt", itxtData("Comment", false, "plain international text"), PLACE_BETWEEN_PLTE_AND_IDAT},
                       {"eXIf", exifData(), PLACE_BETWEEN_PLTE_AND_IDAT},
                       {"prVt", {}, PLACE_BETWEEN_PLTE_AND_IDAT},
                       {"tEXt", textData("Author", "the tests"), PLACE_AFTER_IDAT},
                       {"zTXt", ztxtData("Comment", "after the pixels"), PLACE_AFTER_IDAT},
                   }),
        withChunks(grey(4, false), "iccp",
                   {
                       {"iCCP", iccpData("GRAY"), PLACE_BEFORE_PLTE},
                       {"bKGD", {0, 3}, PLACE_BEFORE_PLTE},
                       {"tEXt", textData("Title", "grey"), PLACE_BEFORE_PLTE},
                       {"zTXt", ztxtData("Comment", "grey after the pixels"), PLACE_AFTER_IDAT},
                   }),
        withChunks(interlaced(ofType("rgba8", COLOUR_RGBA)), "srgb",
                   {
                       {"sRGB", {1}, PLACE_BEFORE_PLTE},
                       {"gAMA", gamaData(), PLACE_BEFORE_PLTE},
                       {"cHRM", chrmData(), PLACE_BEFORE_PLTE},
                       {"bKGD", {0, 1, 0, 2, 0, 3}, PLACE_BEFORE_PLTE},
                       {"pHYs", physData(), PLACE_BEFORE_PLTE},
                       {"iTXt", itxtData("Title", true, "interlaced"), PLACE_AFTER_IDAT},
                       {"prVt", {9, 9}, PLACE_AFTER_IDAT},
                   }),
    };
}

}  // namespace

std::vector<PngPicture> pngKinds() {
    std::vector<PngPicture> kinds;
    for (int depth : {1, 2, 4, 8})
        for (bool keyed : {false, true}) kinds.push_back(grey(depth, keyed));
    // Held in a list of their own because two are taken again by position below: a new entry
    // belongs at the end, or 5 and 3 may pick other pictures.
    const std::vector<PngPicture> palettes = {
        palette("palette1", 1, 2, 0),
        palette("palette2", 2, 3, 0),
        palette("palette4", 4, 11, 0),
        palette("palette8", 8, 256, 0),
        palette("palette1-trns", 1, 2, 1),
        palette("palette2-trns", 2, 3, 3),
        palette("palette4-trns", 4, 11, 5),
        palette("palette8-trns", 8, 40, 40),
        palette("palette1-beyond", 1, 1, 0, true),
        palette("palette4-beyond-trns", 4, 9, 4, true),
    };
    kinds.insert(kinds.end(), palettes.begin(), palettes.end());
    kinds.push_back(ofType("greyalpha8", COLOUR_GREY_ALPHA));
    kinds.push_back(rgb(false));
    kinds.push_back(rgb(true));
    kinds.push_back(renamed(rgb(false, 1, 1), "rgb8-1x1"));
    kinds.push_back(ofType("rgba8", COLOUR_RGBA));
    kinds.push_back(interlaced(grey(1, false)));
    kinds.push_back(interlaced(grey(4, true)));
    kinds.push_back(interlaced(palettes[5]));
    kinds.push_back(interlaced(palettes[3]));
    kinds.push_back(interlaced(ofType("greyalpha8", COLOUR_GREY_ALPHA)));
    kinds.push_back(interlaced(rgb(true)));
    // 3 × 2 pixels leave Adam7's passes 2, 3 and 5 empty: they begin at column 4, row 4 and row 2.
    kinds.push_back(interlaced(renamed(rgb(false, 3, 2), "rgb8-3x2")));
    const std::vector<PngPicture> chunked = picturesWithChunks();
    kinds.insert(kinds.end(), chunked.begin(), chunked.end());
    return kinds;
}

std::vector<PngPicture> sixteenBitKinds() {
    std::vector<PngPicture> kinds;
    const struct {
        const char* name;
        int colourType;
    } types[] = {
        {"grey16", COLOUR_GREY}, {"greyalpha16", COLOUR_GREY_ALPHA}, {"rgb16", COLOUR_RGB}, {"rgba16", COLOUR_RGBA}};
    for (const auto& type : types) {
        PngPicture p = picture(type.name, type.colourType, 16);
        // Made from a depth-8 twin, so that greySample() takes its 8-bit branch; at 16 it would
        // return x * 5 + y * 3, at most 78 here.
        p.samples = samplesOf(picture(type.name, type.colourType, 8));
        kinds.push_back(p);
    }
    return kinds;
}

std::vector<std::string> writePngFiles(const std::vector<PngPicture>& pictures, const std::string& folder) {
    std::vector<std::string> paths;
    for (const PngPicture& kind : pictures) {
        const Bytes file = writePng(kind);
        // An empty result counts as a refusal. Files written before the throw stay in folder.
        if (file.empty()) throw std::runtime_error("libpng refused the picture " + kind.name);
        const std::string path = (std::filesystem::path(folder) / (kind.name + ".png")).string();
        writeBytes(path, file);
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> writePngKinds(const std::string& folder) {
    std::vector<PngPicture> kinds = pngKinds();
    const std::vector<PngPicture> deep = sixteenBitKinds();
    kinds.insert(kinds.end(), deep.begin(), deep.end());
    return writePngFiles(kinds, folder);
}

#include "support/bmp_variants.h"

#include "image/dib_image.h"

namespace {

const int32_t WIDTH = 13;
const int32_t HEIGHT = 7;

// Palette indices, bottom row first, as hexadecimal digits. Entry 0 is the
// blank that RLE8 skips; the rows hold runs, single pixels, a blank row,
// blank stretches inside and at the end of rows, and an odd-length literal.
const char* const ROWS[HEIGHT] = {
    "3333555124678",  //
    "0000000000000",  //
    "1200000000034",  //
    "5555555555555",  //
    "123456789abcd",  //
    "e000000000000",  //
    "ff00000000000",  // the top row, blank from its third pixel
};

const int PALETTE_ENTRIES = 16;

// Blue, green, red of palette entry i: every bit of a channel varies
// somewhere, and entry 0 is not black.
void entryColour(int i, uint8_t bgr[3]) {
    bgr[0] = static_cast<uint8_t>(i * 53 + 17);
    bgr[1] = static_cast<uint8_t>(255 - i * 37);
    bgr[2] = static_cast<uint8_t>(i * 101 + 3);
}

int indexAt(int32_t x, int32_t y) {
    const char c = ROWS[y][x];
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

const uint32_t DEFAULT_16[4] = {0x7C00, 0x03E0, 0x001F, 0};
const uint32_t DEFAULT_32[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};

bool hasBitFields(const BmpVariant& v) { return v.compression == 3 || v.compression == 6; }

// Red, green, blue, alpha masks the pixel words are made with.
const uint32_t* masksOf(const BmpVariant& v) {
    if (hasBitFields(v)) return v.masks;
    return v.bits == 16 ? DEFAULT_16 : DEFAULT_32;
}

uint32_t lowestBit(uint32_t mask) {
    uint32_t shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint32_t widthOf(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// An 8-bit channel value as the field of mask, with the bits below the top
// 8 of a wide field filled with filler so that the reader must drop them.
uint32_t field(uint8_t value, uint32_t mask, uint32_t filler) {
    const uint32_t n = widthOf(mask);
    if (n == 0) return 0;
    uint32_t bits = n <= 8 ? value >> (8 - n) : (static_cast<uint32_t>(value) << (n - 8)) |
                                                    (filler & ((1u << (n - 8)) - 1));
    return bits << lowestBit(mask);
}

// The channel value the reader gives back for value stored through mask.
uint8_t widened(uint8_t value, uint32_t mask) {
    const uint32_t n = widthOf(mask);
    if (n == 0) return 0;
    if (n >= 8) return value;
    return static_cast<uint8_t>((value >> (8 - n)) << (8 - n));
}

// A pixel word: red, green and blue through their masks; the alpha mask and
// bits outside every mask set, as a writer may leave them.
uint32_t pixelWord(const BmpVariant& v, const uint8_t bgr[3], int32_t x, int32_t y) {
    const uint32_t* m = masksOf(v);
    const uint32_t filler = static_cast<uint32_t>(x * 7 + y * 3);
    uint32_t word = field(bgr[2], m[0], filler) | field(bgr[1], m[1], filler) | field(bgr[0], m[2], filler);
    const uint32_t used = m[0] | m[1] | m[2];
    const uint32_t all = v.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    word |= (m[3] | (filler * 0x01010101u)) & ~used & all;
    return word;
}

void putWord(Bytes& out, uint32_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Rows as the file stores them: bottom row first, or top row first.
Bytes uncompressedRows(const BmpVariant& v) {
    Bytes out;
    const uint32_t stride = dibStride(WIDTH, v.bits);
    for (int32_t i = 0; i < HEIGHT; ++i) {
        const int32_t y = v.topDown ? HEIGHT - 1 - i : i;
        const size_t start = out.size();
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint8_t bgr[3];
            entryColour(indexAt(x, y), bgr);
            if (v.bits == 8) out.push_back(static_cast<uint8_t>(indexAt(x, y)));
            else if (v.bits == 24) out.insert(out.end(), bgr, bgr + 3);
            else putWord(out, pixelWord(v, bgr, x, y), v.bits / 8);
        }
        out.resize(start + stride, 0);
    }
    return out;
}

// Pixels an RLE8 row of variant v is written with: the picture's width, or
// 3 more for a writer that pads rows to their stored width.
int32_t writtenWidth(const BmpVariant& v) { return v.ending == RLE8_PAST_ROW_ENDS ? WIDTH + 3 : WIDTH; }

// Index of pixel x of row y as written: beyond the row's end, the row's
// first pixels again, so that a reader that does not drop them shows it.
int writtenIndexAt(int32_t x, int32_t y) { return indexAt(x % WIDTH, y); }

// Where a run worth its own pair starts in row y: two or more blanks (a
// delta) or three or more of one index (an encoded run).
bool startsRun(int32_t y, int32_t x, int32_t end) {
    const int i = writtenIndexAt(x, y);
    if (i == 0) return x + 1 < end && writtenIndexAt(x + 1, y) == 0;
    return x + 2 < end && writtenIndexAt(x + 1, y) == i && writtenIndexAt(x + 2, y) == i;
}

// The end of row y's written pixels without its blank end.
int32_t contentEnd(int32_t y, int32_t written) {
    int32_t end = written;
    while (end > 0 && writtenIndexAt(end - 1, y) == 0) --end;
    return end;
}

void encodeRow(int32_t y, int32_t written, Bytes& out) {
    const int32_t end = contentEnd(y, written);
    int32_t x = 0;
    while (x < end) {
        const int i = writtenIndexAt(x, y);
        int32_t run = 1;
        while (x + run < end && writtenIndexAt(x + run, y) == i) ++run;
        if (i == 0 && run >= 2) {
            out.insert(out.end(), {0, 2, static_cast<uint8_t>(run), 0});  // delta right
        } else if (run >= 3) {
            out.insert(out.end(), {static_cast<uint8_t>(run), static_cast<uint8_t>(i)});
        } else {
            run = 1;
            while (x + run < end && !startsRun(y, x + run, end)) ++run;
            if (run >= 3) {
                out.insert(out.end(), {0, static_cast<uint8_t>(run)});  // absolute
                for (int32_t k = 0; k < run; ++k) out.push_back(static_cast<uint8_t>(writtenIndexAt(x + k, y)));
                if (run & 1) out.push_back(0);
            } else {
                for (int32_t k = 0; k < run; ++k)
                    out.insert(out.end(), {1, static_cast<uint8_t>(writtenIndexAt(x + k, y))});
            }
        }
        x += run;
    }
}

// Rows end with end of line, blank rows are stepped over with a delta up,
// and the blank end of the picture is left to the ending.
Bytes rle8Rows(const BmpVariant& v) {
    const int32_t written = writtenWidth(v);
    int32_t last = HEIGHT - 1;
    while (last > 0 && contentEnd(last, written) == 0) --last;
    Bytes out;
    for (int32_t y = 0; y <= last; ++y) {
        encodeRow(y, written, out);
        if (y == last) break;
        out.insert(out.end(), {0, 0});  // end of line
        int32_t blank = 0;
        while (y + 1 + blank < last && contentEnd(y + 1 + blank, written) == 0) ++blank;
        if (blank > 0) out.insert(out.end(), {0, 2, 0, static_cast<uint8_t>(blank)});  // delta up
        y += blank;
    }
    if (v.ending == RLE8_EXTRA_LINES) {
        for (int32_t y = last; y <= HEIGHT; ++y) out.insert(out.end(), {0, 0});
    }
    if (v.ending != RLE8_DATA_ENDS) out.insert(out.end(), {0, 1});
    return out;
}

Bytes colourTable(const BmpVariant& v) {
    Bytes out;
    if (v.bits != 8) return out;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        uint8_t bgr[3];
        entryColour(i, bgr);
        out.insert(out.end(), bgr, bgr + 3);
        if (v.headerBytes != 12) out.push_back(0);
    }
    return out;
}

Bytes infoHeader(const BmpVariant& v, uint32_t dataBytes) {
    Bytes h(v.headerBytes, 0);
    putLe32(h, 0, v.headerBytes);
    if (v.headerBytes == 12) {
        putLe16(h, 4, WIDTH);
        putLe16(h, 6, HEIGHT);
        putLe16(h, 8, 1);
        putLe16(h, 10, v.bits);
        return h;
    }
    putLe32(h, 4, WIDTH);
    putLe32(h, 8, static_cast<uint32_t>(v.topDown ? -HEIGHT : HEIGHT));
    putLe16(h, 12, 1);
    putLe16(h, 14, v.bits);
    putLe32(h, 16, v.compression);
    putLe32(h, 20, dataBytes);
    putLe32(h, 24, 2835);
    putLe32(h, 28, 2835);
    putLe32(h, 32, v.bits == 8 ? PALETTE_ENTRIES : 0);
    if (v.headerBytes >= 52 && v.headerBytes != 64) {
        for (int c = 0; c < 3; ++c) putLe32(h, 40 + 4 * c, v.masks[c]);
    }
    if (v.headerBytes >= 56 && v.headerBytes != 64) putLe32(h, 52, v.masks[3]);
    if (v.headerBytes >= 108) putLe32(h, 56, 0x73524742);  // 'sRGB'
    if (v.headerBytes == 124) putLe32(h, 108, 4);          // rendering intent: pictures
    return h;
}

Bytes masksBehindHeader(const BmpVariant& v) {
    Bytes out(0);
    if (v.headerBytes != 40 || !hasBitFields(v)) return out;
    for (int c = 0; c < (v.compression == 6 ? 4 : 3); ++c) putWord(out, v.masks[c], 4);
    return out;
}

}  // namespace

const std::vector<BmpVariant> BMP_VARIANTS = {
    {"info-8", 40, 8, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"info-16", 40, 16, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"info-24", 40, 24, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"info-32", 40, 32, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"info-16-565", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-16-555-fields", 40, 16, 3, {0x7C00, 0x03E0, 0x001F, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-16-4444-alpha", 40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, false, RLE8_END_OF_PICTURE, 0},
    {"info-16-no-blue", 40, 16, 3, {0x7C00, 0x03E0, 0, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-32-default-fields", 40, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-32-xbgr", 40, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-32-10-10-10", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"info-32-6-5-3", 40, 32, 3, {0x3F00, 0xF8, 0x7, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"v2-16-565", 52, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false, RLE8_END_OF_PICTURE, 0},
    {"v3-32-bgra", 56, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false, RLE8_END_OF_PICTURE, 0},
    {"os2v2-8", 64, 8, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"os2v2-24", 64, 24, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"v4-8", 108, 8, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"v4-32-rgba", 108, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, RLE8_END_OF_PICTURE, 0},
    {"v5-8-gap", 124, 8, 0, {}, false, RLE8_END_OF_PICTURE, 6},
    {"v5-24", 124, 24, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"v5-32-bgra", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false, RLE8_END_OF_PICTURE, 0},
    {"os2v1-8", 12, 8, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"os2v1-24", 12, 24, 0, {}, false, RLE8_END_OF_PICTURE, 0},
    {"rle8", 40, 8, 1, {}, false, RLE8_END_OF_PICTURE, 0},
    {"rle8-data-ends", 40, 8, 1, {}, false, RLE8_DATA_ENDS, 0},
    {"rle8-extra-lines", 40, 8, 1, {}, false, RLE8_EXTRA_LINES, 0},
    {"rle8-past-row-ends", 40, 8, 1, {}, false, RLE8_PAST_ROW_ENDS, 0},
    {"v5-rle8-gap", 124, 8, 1, {}, false, RLE8_END_OF_PICTURE, 3},
    {"os2v2-rle8", 64, 8, 1, {}, false, RLE8_END_OF_PICTURE, 0},
    {"top-down-8", 40, 8, 0, {}, true, RLE8_END_OF_PICTURE, 0},
    {"top-down-16-565", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, true, RLE8_END_OF_PICTURE, 0},
    {"top-down-24", 40, 24, 0, {}, true, RLE8_END_OF_PICTURE, 0},
    {"top-down-v5-32-bgra", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true, RLE8_END_OF_PICTURE, 0},
};

int32_t variantWidth() { return WIDTH; }
int32_t variantHeight() { return HEIGHT; }

Bytes writeVariant(const BmpVariant& v) {
    const Bytes data = v.compression == 1 ? rle8Rows(v) : uncompressedRows(v);
    const Bytes header = infoHeader(v, static_cast<uint32_t>(data.size()));
    const Bytes masks = masksBehindHeader(v);
    const Bytes palette = colourTable(v);
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), masks.begin(), masks.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), v.gap, 0xEE);
    putLe32(file, 10, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), data.begin(), data.end());
    putLe32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

const BmpVariant* findVariant(const std::string& name) {
    for (const BmpVariant& v : BMP_VARIANTS)
        if (name == v.name) return &v;
    return nullptr;
}

Bytes variantFile(const std::string& name) {
    const BmpVariant* v = findVariant(name);
    return v ? writeVariant(*v) : Bytes{};
}

Bytes plainVariant(const BmpVariant& v) {
    const bool masked = v.bits == 16 || v.bits == 32;
    const uint32_t* m = masksOf(v);
    Bytes rows;
    for (int32_t y = 0; y < HEIGHT; ++y) {
        const size_t start = rows.size();
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint8_t bgr[3];
            entryColour(indexAt(x, y), bgr);
            if (masked) {
                bgr[0] = widened(bgr[0], m[2]);
                bgr[1] = widened(bgr[1], m[1]);
                bgr[2] = widened(bgr[2], m[0]);
            }
            rows.insert(rows.end(), bgr, bgr + 3);
        }
        rows.resize(start + dibStride(WIDTH, 24), 0);
    }
    return bmpFile(WIDTH, HEIGHT, 24, {}, rows);
}

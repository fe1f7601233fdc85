#include "png/png_filter.h"
#include <cstdlib>
#include <cstring>
static const uint8_t ZERO_ROW[1 << 23] = {};
PngFilterRule pngFilterRuleFor(uint32_t width, uint32_t height, int bitDepth, int colourType) {
    unsigned f = (colourType == 3 || bitDepth < 8) ? 0x08 : 0xF8;
    if (height == 1) f &= ~(0x20u | 0x40u | 0x80u);
    if (width == 1) f &= ~(0x10u | 0x40u | 0x80u);
    if (f == 0) f = 0x08;
    static const unsigned ch[7] = {1, 0, 3, 1, 2, 0, 4};
    unsigned bits = ch[colourType] * bitDepth;
    return {f, (bits + 7) / 8};
}
static size_t mag(uint8_t v) { return v < 128 ? v : 256 - v; }
void filterPngRow(const PngFilterRule& rule, const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
    if (!prior) prior = ZERO_ROW;
    const unsigned bpp = rule.bytesPerPixel;
    size_t best = (size_t)-1; int bestType = 0;
    uint8_t tmp[5][8192];
    (void)tmp;
    for (int t = 0; t < 5; ++t) {
        if (!(rule.filters & (0x08u << t))) continue;
        size_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0, x = row[i];
            int pr = 0;
            if (t == 1) pr = a; else if (t == 2) pr = b; else if (t == 3) pr = (a + b) >> 1;
            else if (t == 4) { int p = b - c, pc = a - c, pa = abs(p), pb = abs(pc); pc = abs(p + pc); pr = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c; }
            sum += mag((uint8_t)(x - pr));
        }
        if (rule.filters == 0x08 || sum < best) { best = sum; bestType = t; }
    }
    out[0] = (uint8_t)bestType;
    for (size_t i = 0; i < n; ++i) {
        int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0, x = row[i];
        int pr = 0; int t = bestType;
        if (t == 1) pr = a; else if (t == 2) pr = b; else if (t == 3) pr = (a + b) >> 1;
        else if (t == 4) { int p = b - c, pc = a - c, pa = abs(p), pb = abs(pc); pc = abs(p + pc); pr = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c; }
        out[i + 1] = (uint8_t)(x - pr);
    }
}
void packPngSamples(const uint8_t* s, uint32_t count, int depth, uint8_t* out) {
    const uint32_t bytes = (count * depth + 7) / 8;
    memset(out, 0, bytes);
    for (uint32_t i = 0; i < count; ++i) out[i * depth / 8] |= (uint8_t)(s[i] << (8 - depth - (i * depth) % 8));
}

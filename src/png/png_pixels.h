// How a PNG's samples meet the colour engine, which works on 24-bit pixels
// (blue, green, red, as a BMP holds them), and how converted pixels become
// a PNG's samples again. Samples are one byte each, as PngInput gives them.
#pragma once

#include <cstdint>

#include "png/png_codec.h"

// What turning a picture's samples into pixels needs.
struct PngPixelSource {
    int colourType;
    uint32_t channels;
    // Grey: the pixel of each sample value, scaled to 8 bits as PNG says
    // (v × 255 / (2^depth − 1)). Palette: each entry, and black beyond the
    // file's entries, as if PLTE were padded. Blue, green, red.
    uint8_t bgrOf[256 * 3];
    bool hasKey;       // grey or RGB with a tRNS colour
    uint16_t key[3];   // grey in key[0], or red, green, blue
};

void setUpPixelSource(PngPixelSource* source, const PngFacts& facts);

// width pixels of samples as 24-bit pixels into bgr; alpha is left out.
void samplesToBgr(const PngPixelSource& source, const uint8_t* samples, uint32_t width, uint8_t* bgr);

// The width converted pixels at row (3 bytes each) become, in place, the
// output's samples: red, green, blue, and with outChannels 4 an alpha: the
// input's own (grey + alpha, RGBA) or, for a tRNS colour, 0 exactly where
// the input's sample was that colour and 255 elsewhere. row holds width ×
// outChannels bytes.
void bgrToOutput(const PngPixelSource& source, const uint8_t* samples, uint32_t width, uint8_t* row,
                 uint32_t outChannels);

// width pixels from blue, green, red to red, green, blue, in place.
void bgrToRgb(uint8_t* row, uint32_t width);

// The largest palette index among width samples, or -1 when width is 0.
int largestIndex(const uint8_t* samples, uint32_t width);

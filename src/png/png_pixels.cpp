/*
 * Turns rows of one-byte PNG samples into blue, green, red pixels and converted pixels back into
 * output samples. setUpPixelSource must run first, since it fills the colour table and the tRNS
 * key that the row functions read. The pixels carry no alpha: bgrToOutput takes it from the input
 * samples, so these must still be unchanged when the converted row is written.
 */
#include "png/png_pixels.h"

#include <cstring>

#include "png/png_input.h"

namespace {

// bitDepth must be 1 to 8, because the table has room for 256 pixels.
void setGreyScale(PngPixelSource* source, int bitDepth) {
    const uint32_t top = (1u << bitDepth) - 1;
    for (uint32_t v = 0; v <= top; ++v) {
        // Adding top / 2 rounds to the nearest value. With 2 bits top is 3, so sample 1 gives (255
        // + 1) / 3 = 85 and sample 3 gives (765 + 1) / 3 = 255.
        const uint8_t grey = static_cast<uint8_t>((v * 255 + top / 2) / top);
        memset(source->bgrOf + 3 * v, grey, 3);
    }
}

void setPalette(PngPixelSource* source, const PngFacts& facts) {
    for (int i = 0; i < facts.paletteEntries; ++i) {
        source->bgrOf[3 * i] = facts.palette[3 * i + 2];
        source->bgrOf[3 * i + 1] = facts.palette[3 * i + 1];
        source->bgrOf[3 * i + 2] = facts.palette[3 * i];
    }
}

// hasKey is not looked at here: grey and RGB samples are compared with key even if it was never
// given, so ask for alpha only where the input has one or has a key.
uint8_t alphaAt(const PngPixelSource& source, const uint8_t* samples, uint32_t i) {
    switch (source.colourType) {
    case PNG_TYPE_GREY_ALPHA: return samples[2 * i + 1];
    case PNG_TYPE_RGBA: return samples[4 * i + 3];
    // The key is compared with the raw sample, not the scaled grey: at 2 bits a key of 1 matches
    // sample 1, whose pixel is 85.
    case PNG_TYPE_GREY: return samples[i] == source.key[0] ? 0 : 255;
    default: {
        const uint8_t* rgb = samples + 3 * i;
        return rgb[0] == source.key[0] && rgb[1] == source.key[1] && rgb[2] == source.key[2] ? 0 : 255;
    }
    }
}

}  // namespace

void setUpPixelSource(PngPixelSource* source, const PngFacts& facts) {
    memset(source, 0, sizeof *source);
    source->colourType = facts.colourType;
    source->channels = pngChannels(facts.colourType);
    if (facts.colourType == PNG_TYPE_PALETTE) setPalette(source, facts);
    if (facts.colourType == PNG_TYPE_GREY || facts.colourType == PNG_TYPE_GREY_ALPHA)
        setGreyScale(source, facts.bitDepth);
    source->hasKey = facts.hasKey != 0;
    if (facts.colourType == PNG_TYPE_GREY) {
        source->key[0] = facts.keyGrey;
    } else {
        source->key[0] = facts.keyRed;
        source->key[1] = facts.keyGreen;
        source->key[2] = facts.keyBlue;
    }
}

void samplesToBgr(const PngPixelSource& source, const uint8_t* samples, uint32_t width, uint8_t* bgr) {
    const uint32_t step = source.channels;
    if (source.colourType == PNG_TYPE_RGB || source.colourType == PNG_TYPE_RGBA) {
        for (uint32_t i = 0; i < width; ++i, samples += step, bgr += 3) {
            bgr[0] = samples[2];
            bgr[1] = samples[1];
            bgr[2] = samples[0];
        }
        return;
    }
    // Grey and palette pixels come from their table.
    for (uint32_t i = 0; i < width; ++i, samples += step, bgr += 3) memcpy(bgr, source.bgrOf + 3 * samples[0], 3);
}

void bgrToOutput(const PngPixelSource& source, const uint8_t* samples, uint32_t width, uint8_t* row,
                 uint32_t outChannels) {
    if (outChannels == 3) {
        bgrToRgb(row, width);
        return;
    }
    // From the last pixel back, so that no pixel is overwritten before it is read.
    for (uint32_t i = width; i-- > 0;) {
        // All three bytes are read before any is written because the places overlap: pixel 1 is
        // read from bytes 3 to 5 and written to bytes 4 to 7.
        const uint8_t blue = row[3 * i], green = row[3 * i + 1], red = row[3 * i + 2];
        uint8_t* out = row + 4 * static_cast<size_t>(i);
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out[3] = alphaAt(source, samples, i);
    }
}

void bgrToRgb(uint8_t* row, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i, row += 3) {
        const uint8_t blue = row[0];
        row[0] = row[2];
        row[2] = blue;
    }
}

int largestIndex(const uint8_t* samples, uint32_t width) {
    // Starting below 0 keeps a row of zeros, which gives 0, apart from an empty row.
    int largest = -1;
    for (uint32_t i = 0; i < width; ++i)
        if (samples[i] > largest) largest = samples[i];
    return largest;
}

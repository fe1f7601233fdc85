/*
 * Decides what a PNG output looks like before its rows are made: colour type, depth, palette and
 * transparent colour, for a 24-bit or indexed BMP input or a PNG one. The plan functions take
 * colour type and depth from the row kind functions, so that header and rows agree. For a PNG
 * input, zero outChannels means that its samples stay as they were, and an adjusted palette
 * picture changes its palette alone. keepChunks picks the chunks to copy at the places asked for.
 */
#include "cli/png_output_plan.h"

#include <cstring>
#include <new>
#include <utility>

#include "cli/band_pipeline.h"
#include "png/png_input.h"

namespace {

// Clears the whole form, so it has to run before palette counts or a key are set. The form then
// points into the plan's own arrays: the plan must stay in place while its form is in use.
void setFormOf(PngOutputPlan* plan, uint32_t width, uint32_t height, int bitDepth, int colourType, int level) {
    memset(&plan->form, 0, sizeof plan->form);
    plan->form.width = width;
    plan->form.height = height;
    plan->form.bitDepth = bitDepth;
    plan->form.colourType = colourType;
    plan->form.level = level;
    plan->form.palette = plan->palette;
    plan->form.paletteAlpha = plan->paletteAlpha;
}

// The entries a palette output needs: the file's, and black ones up to the
// largest index used.
int paletteEntriesFor(const PngFacts& facts, int largestIndex) {
    // With 16 entries in the file and a largest index of 20, this gives 21.
    return largestIndex >= facts.paletteEntries ? largestIndex + 1 : facts.paletteEntries;
}

// The file's palette (black beyond its entries), through the adjustment.
void convertPalette(const PngFacts& facts, int entries, const Pipeline& p, uint8_t* rgb) {
    memcpy(rgb, facts.palette, static_cast<size_t>(entries) * 3);
    if (!p.adjust) return;
    // The palette is red first and adjustPixels takes blue first, so the two are swapped before it
    // and back after.
    for (int i = 0; i < entries; ++i) std::swap(rgb[3 * i], rgb[3 * i + 2]);
    adjustPixels(p, rgb, static_cast<uint32_t>(entries));
    for (int i = 0; i < entries; ++i) std::swap(rgb[3 * i], rgb[3 * i + 2]);
}

int outColourType(const PngFacts& facts, uint32_t outChannels) {
    if (outChannels == 4) return PNG_TYPE_RGBA;
    if (outChannels == 3) return PNG_TYPE_RGB;
    return facts.colourType;
}

// A place as libpng records it (the mode at the chunk: several bits) as the
// one place it stands in: the latest.
unsigned placeOf(uint8_t location) {
    // Tested from the latest place back, since the earlier bits may still be set.
    if (location & PNG_PLACE_AFTER_IDAT) return PNG_PLACE_AFTER_IDAT;
    if (location & PNG_PLACE_BEFORE_IDAT) return PNG_PLACE_BEFORE_IDAT;
    return PNG_PLACE_BEFORE_PLTE;
}

}  // namespace

uint32_t pngOutChannels(const PngFacts& facts, bool adjust) {
    if (!adjust || facts.colourType == PNG_TYPE_PALETTE) return 0;
    // A transparent colour becomes an alpha channel, because adjusted pixels could stop matching
    // the key or come to match it by chance.
    const bool alpha = facts.colourType == PNG_TYPE_GREY_ALPHA || facts.colourType == PNG_TYPE_RGBA || facts.hasKey;
    return alpha ? 4 : 3;
}

PngRowKind pngRowKindOfBmp(bool indexed) {
    return indexed ? PngRowKind{PNG_TYPE_PALETTE, 8, 1} : PngRowKind{PNG_TYPE_RGB, 8, 3};
}

PngRowKind pngRowKindOfPng(const PngFacts& facts, bool adjust) {
    const uint32_t outChannels = pngOutChannels(facts, adjust);
    // Adjusted samples are always 8-bit: a 4-bit grey picture becomes 8-bit RGB, but stays 4-bit
    // grey without an adjustment.
    if (outChannels != 0) return {outColourType(facts, outChannels), 8, outChannels};
    return {facts.colourType, facts.bitDepth, pngChannels(facts.colourType)};
}

void planPngOfBmp(uint32_t width, uint32_t height, int level, PngOutputPlan* plan) {
    const PngRowKind kind = pngRowKindOfBmp(false);
    setFormOf(plan, width, height, kind.bitDepth, kind.colourType, level);
    plan->outChannels = 3;
}

void planPngOfIndexed(uint32_t width, uint32_t height, const uint8_t* bgr, uint32_t entries, int level,
                      PngOutputPlan* plan) {
    const PngRowKind kind = pngRowKindOfBmp(true);
    setFormOf(plan, width, height, kind.bitDepth, kind.colourType, level);
    for (uint32_t i = 0; i < entries; ++i) {
        plan->palette[3 * i] = bgr[3 * i + 2];
        plan->palette[3 * i + 1] = bgr[3 * i + 1];
        plan->palette[3 * i + 2] = bgr[3 * i];
    }
    plan->form.paletteEntries = static_cast<int>(entries);
    plan->outChannels = 1;
}

void planPngOfPng(const PngFacts& facts, const Pipeline& p, int largestIndex, int level, PngOutputPlan* plan) {
    plan->outChannels = pngOutChannels(facts, p.adjust);
    const PngRowKind kind = pngRowKindOfPng(facts, p.adjust);
    const int colourType = kind.colourType;
    setFormOf(plan, facts.width, facts.height, kind.bitDepth, colourType, level);
    if (colourType == PNG_TYPE_PALETTE) {
        const int entries = paletteEntriesFor(facts, largestIndex);
        convertPalette(facts, entries, p, plan->palette);
        // Transparency goes by index and is not adjusted, so it is copied as it stands.
        memcpy(plan->paletteAlpha, facts.paletteAlpha, sizeof plan->paletteAlpha);
        plan->form.paletteEntries = entries;
        plan->form.alphaEntries = facts.alphaEntries;
    } else if (plan->outChannels == 0 && facts.hasKey) {
        // Pixels as they were keep their transparent colour.
        plan->form.hasKey = 1;
        plan->form.keyGrey = facts.keyGrey;
        plan->form.keyRed = facts.keyRed;
        plan->form.keyGreen = facts.keyGreen;
        plan->form.keyBlue = facts.keyBlue;
    }
}

// Tells whether grey pixels leave as RGB or RGBA, where a grey colour profile would no longer fit
// them.
bool greyWrittenInColour(const PngFacts& facts, const PngOutputPlan& plan) {
    const bool grey = facts.colourType == PNG_TYPE_GREY || facts.colourType == PNG_TYPE_GREY_ALPHA;
    return grey && plan.outChannels != 0;
}

// Appends to kept, in the order of chunks, those whose single place is among the bits of places.
// After false, kept may already hold some of them.
bool keepChunks(const PngChunk* chunks, size_t count, unsigned places, bool toColour, std::vector<PngChunk>* kept) {
    try {
        for (size_t i = 0; i < count; ++i) {
            PngChunk chunk = chunks[i];
            chunk.place = static_cast<uint8_t>(placeOf(chunk.place));
            if (toColour && pngIsGreyProfile(&chunk)) continue;
            if (chunk.place & places) kept->push_back(chunk);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// What a PNG output holds, decided before its first byte: the input's kind
// of pixels where it can be kept (a palette stays a palette with each entry
// converted, RGBA stays RGBA, grey stays grey while nothing is adjusted; an
// 8-bit BMP becomes a palette where it is asked to stay indexed),
// and the chunks it copies from a PNG input, before and after its pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "png/png_codec.h"

struct Pipeline;

struct PngOutputPlan {
    PngForm form;               // palette and paletteAlpha point into the plan
    uint8_t palette[256 * 3];
    uint8_t paletteAlpha[256];
    // Samples a pixel of the output's rows, made from the converted pixels;
    // 0 when the output's rows are the input's as read.
    uint32_t outChannels;
    std::vector<PngChunk> before;  // chunks from the input to copy ahead of the pixels
};

// The kind of a PNG output's rows, known before its plan is made: what the
// pipeline filters and compresses.
struct PngRowKind {
    int colourType;
    int bitDepth;
    uint32_t channels;  // samples a pixel, a byte each in the pipeline's rows
};
// A BMP input's, written in colour or kept indexed.
PngRowKind pngRowKindOfBmp(bool indexed);
// A PNG input's of facts, with the adjustment on or off.
PngRowKind pngRowKindOfPng(const PngFacts& facts, bool adjust);

// The plan for a BMP input: RGB rows.
void planPngOfBmp(uint32_t width, uint32_t height, int level, PngOutputPlan* plan);

// The plan for an 8-bit BMP kept indexed: a palette of 8 bits whose
// entries are the entries colours of 3 bytes at bgr (blue, green, red).
void planPngOfIndexed(uint32_t width, uint32_t height, const uint8_t* bgr, uint32_t entries, int level,
                      PngOutputPlan* plan);

// The plan for a PNG input of facts, converted through p (band_pipeline.h):
// with its adjustment on, the palette entries go through adjustPixels as
// pixels do, so that entries its selection leaves out stay as they are;
// largestIndex is the largest index the picture uses, which the output's
// palette must hold (padded with black).
void planPngOfPng(const PngFacts& facts, const Pipeline& p, int largestIndex, int level, PngOutputPlan* plan);

// The samples a pixel of a PNG output of facts takes from the converted
// pixels, 0 when its rows are the input's as read.
uint32_t pngOutChannels(const PngFacts& facts, bool adjust);

// The chunks of count at chunks that stood in places (PngChunkPlace bits),
// each with its one place, into kept; a grey picture's colour profile is
// left out when the output is in colour (toColour), since it describes
// grey pixels only. False when there is no memory.
bool keepChunks(const PngChunk* chunks, size_t count, unsigned places, bool toColour, std::vector<PngChunk>* kept);

// True when the output of a picture of facts is in colour while the picture is grey.
bool greyWrittenInColour(const PngFacts& facts, const PngOutputPlan& plan);

// TEMPORARY stand-in until the filter branch lands.
#pragma once
#include <cstddef>
#include <cstdint>
struct PngFilterRule { unsigned filters; unsigned bytesPerPixel; };
const unsigned PNG_FILTER_BIT_NONE = 0x08;
PngFilterRule pngFilterRuleFor(uint32_t width, uint32_t height, int bitDepth, int colourType);
void filterPngRow(const PngFilterRule& rule, const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out);
void packPngSamples(const uint8_t* samples, uint32_t count, int bitDepth, uint8_t* out);

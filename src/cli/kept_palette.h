// The colour table of an 8-bit BMP written indexed (--keep-palette): as
// many entries as the input's table holds, more where its pixels use
// entries beyond it that the file still holds (the reader looks every index
// up in the file, whatever the header declares), each in its colours as
// read. The pipeline then puts them through adjustPixels, as it does every
// pixel of a 24-bit output, so that each pixel's index names the colour the
// 24-bit result gives it.
//
// Every pixel an RLE8 stream skips or never reaches is entry 0 (bmp_rows.h)
// in the 24-bit result, which the file must hold or the picture is damaged:
// as an index it is 0, in every table.
#pragma once

#include <cstdint>

#include "image/bmp_header.h"
#include "image/indexed_bmp.h"

struct KeptPalette {
    uint32_t entries;                           // 1 to 256
    uint8_t bgr[INDEXED_MOST_ENTRIES * 3];      // blue, green, red of each
};

// The entries the input's table declares: its biClrUsed, where 0 (and an
// OS/2 1.x header, which has none) means 256, at most 256 and at most the
// entries the file holds. head holds the file's first bmp::LAYOUT_BYTES.
uint32_t declaredEntries(const BmpLayout& layout, const uint8_t* head);

// True when an index beyond the declared entries can still name one the
// file holds: the largest index the pixels use must be found before the
// output's table is written.
bool needsLargestIndex(const BmpLayout& layout, const uint8_t* head);

// The output's table: the declared entries, and as many more as the
// largest index the pixels use needs (-1: none looked for), which the file
// holds or the picture is damaged.
void keepPalette(const BmpLayout& layout, const uint8_t* head, int largestIndex, KeptPalette* palette);

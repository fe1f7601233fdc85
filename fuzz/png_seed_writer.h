/* PNG files for the fuzz corpus, written through libpng into memory: any
   kind and depth, interlaced or not, with a palette, a tRNS, and ancillary
   chunks placed byte for byte before or after the pixels; and files that
   end after the data of their first rows, whose headers claim pictures
   far larger than the few bytes behind them. C, as libpng's longjmp asks (see
   src/png/png_codec.h).

     uint8_t* bytes; size_t size;
     if (writePngSeed(&seed, &bytes, &size) == 0) ..., free(bytes); */
#ifndef TONVALE_PNG_SEED_WRITER_H
#define TONVALE_PNG_SEED_WRITER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A chunk written as it is given, as libpng writes a chunk it does not
   know: the name, the data, and whether it goes after the pixel data
   (else before PLTE for the colour-space chunks, which must stand there,
   and after it for the others). */
typedef struct PngSeedChunk {
    char name[5];
    const uint8_t* data;
    size_t size;
    int afterPixels;
} PngSeedChunk;

typedef struct PngSeed {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;   /* as IHDR numbers it */
    int interlaced;   /* Adam7 */
    /* rowsWritten rows of width pixels, each sample one byte (below 8 bits
       its low bits; two bytes big-endian for 16 bits). */
    const uint8_t* samples;
    /* Rows whose data the file holds: height for a whole file; fewer for
       one that claims height rows and ends after the data of these (an
       interlaced one: of a picture of these rows), without IEND. */
    uint32_t rowsWritten;
    int paletteEntries;
    const uint8_t* palette;        /* red, green, blue */
    int alphaEntries;              /* tRNS of a palette */
    const uint8_t* paletteAlpha;
    int hasKey;                    /* tRNS of a grey or RGB picture */
    uint16_t key[3];               /* grey in key[0], or red, green, blue */
    int indexBeyondPalette;        /* rows may name entries beyond PLTE */
    const PngSeedChunk* chunks;
    size_t chunkCount;
} PngSeed;

/* The file in *bytes, malloc'd, of *size bytes: 0; -1 when libpng refused
   the seed (its message on standard error) or memory ran out. */
int writePngSeed(const PngSeed* seed, uint8_t** bytes, size_t* size);

#ifdef __cplusplus
}
#endif

#endif

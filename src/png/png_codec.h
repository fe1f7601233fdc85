/* libpng behind one small C file. libpng reports an error by longjmp back
   to the setjmp of the call that met it, so that call must hold no C++
   object with a destructor: the calls below are C, each with its own
   setjmp, and the rest of the tool sees only their result codes.

     PngDecoder* decoder;
     PngFacts facts;
     if (pngDecoderOpen(&decoder, &limits, readBytes, context, &facts) == PNG_CODEC_OK)
         pngDecoderReadRows(decoder, rows, count, stride), ..., pngDecoderFinish(decoder);
     pngDecoderClose(decoder);                     (also after a failure)

   Samples come one byte each, as the file holds them (png_set_packing):
   a grey value or palette index of 1, 2 or 4 bits is not scaled. */
#ifndef TONVALE_PNG_CODEC_H
#define TONVALE_PNG_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum PngCodecResult {
    PNG_CODEC_OK = 0,
    PNG_CODEC_DAMAGED,      /* libpng refused the file: the message says why */
    PNG_CODEC_IO_FAILED,    /* the caller's read or write failed: its own record says why */
    PNG_CODEC_NO_MEMORY,
    PNG_CODEC_KEPT_TOO_LARGE /* the chunks to keep exceed PngLimits.keptBytes */
};

enum { PNG_CODEC_MESSAGE_BYTES = 160 };

/* The colour types, as the file's IHDR numbers them. */
enum PngColourType {
    PNG_TYPE_GREY = 0,
    PNG_TYPE_RGB = 2,
    PNG_TYPE_PALETTE = 3,
    PNG_TYPE_GREY_ALPHA = 4,
    PNG_TYPE_RGBA = 6
};

/* Where a chunk stands among the critical ones, as libpng's
   png_unknown_chunk.location says it. */
enum PngChunkPlace {
    PNG_PLACE_BEFORE_PLTE = 0x01,
    PNG_PLACE_BEFORE_IDAT = 0x02,
    PNG_PLACE_AFTER_IDAT = 0x08
};

/* An ancillary chunk copied byte for byte: libpng's own record. */
typedef struct PngChunk {
    uint8_t name[5];
    uint8_t* data;
    size_t size;
    uint8_t place;
} PngChunk;

/* What a file's IHDR, PLTE and tRNS say. */
typedef struct PngFacts {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;
    int interlaced;
    int paletteEntries;        /* of PLTE; palette is zero beyond them */
    uint8_t palette[256 * 3];  /* red, green, blue */
    int alphaEntries;          /* tRNS of a palette picture */
    uint8_t paletteAlpha[256]; /* 255 beyond alphaEntries */
    int hasKey;                /* tRNS of a grey or RGB picture: the transparent colour, */
    uint16_t keyGrey, keyRed, keyGreen, keyBlue;  /* its bits at the depth, as libpng reads it */
} PngFacts;

typedef struct PngLimits {
    uint32_t maxWidth;
    uint32_t maxHeight;
    size_t chunkBytes;   /* png_set_chunk_malloc_max: the largest chunk libpng holds */
    uint32_t chunks;     /* png_set_chunk_cache_max: ancillary chunks it keeps at most */
    size_t keptBytes;    /* of the chunks to keep, all together */
} PngLimits;

/* count bytes from the file's next position into dest: 0 when all came,
   PNG_READ_ENDED when the file ends before them, anything else when the
   read failed. */
enum { PNG_READ_ENDED = 1 };
typedef int (*PngReadBytes)(void* context, uint8_t* dest, size_t count);
/* count bytes to the output; 0 when all went. */
typedef int (*PngWriteBytes)(void* context, const uint8_t* data, size_t count);

typedef struct PngDecoder PngDecoder;

/* Reads the file through read up to its first IDAT and fills facts. The
   chunks to keep (iCCP, sRGB, gAMA, cHRM, pHYs, eXIf and the text chunks)
   are held as they are, unparsed; every other ancillary chunk is dropped.
   *decoder is set, or null when no memory; close it in any case. */
int pngDecoderOpen(PngDecoder** decoder, const PngLimits* limits, PngReadBytes read, void* context,
                   PngFacts* facts);
/* The next count rows of a picture that is not interlaced. */
int pngDecoderReadRows(PngDecoder* decoder, uint8_t* rows, uint32_t count, size_t stride);
/* The whole of an interlaced picture, every pass: height rows of stride bytes. */
int pngDecoderReadImage(PngDecoder* decoder, uint8_t* image, size_t stride);
/* Reads the rest of the file through IEND, once every row was read. */
int pngDecoderFinish(PngDecoder* decoder);
/* The chunks kept so far, in the file's order; valid until the next call. */
size_t pngDecoderChunks(PngDecoder* decoder, const PngChunk** chunks);
const char* pngDecoderMessage(const PngDecoder* decoder);
void pngDecoderClose(PngDecoder* decoder);

/* What an encoder writes: IHDR, PLTE and tRNS, never interlaced. */
typedef struct PngForm {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;
    int paletteEntries;
    const uint8_t* palette;       /* red, green, blue; paletteEntries of them */
    int alphaEntries;
    const uint8_t* paletteAlpha;
    int hasKey;
    uint16_t keyGrey, keyRed, keyGreen, keyBlue;
    int level;                    /* zlib's, 0..9 */
} PngForm;

typedef struct PngEncoder PngEncoder;

/* Writes the signature and every chunk before the pixel data, the given
   chunks of the places before IDAT among them. *encoder is set, or null
   when no memory; close it in any case. */
int pngEncoderOpen(PngEncoder** encoder, const PngForm* form, const PngChunk* chunks, size_t count,
                   PngWriteBytes write, void* context);
/* The next count rows, one byte a sample as the decoder gives them. */
int pngEncoderWriteRows(PngEncoder* encoder, const uint8_t* rows, uint32_t count, ptrdiff_t stride);
/* After the last row: the given chunks that stood after IDAT, then IEND. */
int pngEncoderFinish(PngEncoder* encoder, const PngChunk* chunks, size_t count);
/* One chunk of name and size bytes of data through png_write_chunk, for a
   picture whose rows the caller compressed itself: its IDAT chunks, the
   chunks after them and IEND (png_write_end refuses a file whose IDAT
   libpng did not write). */
int pngEncoderWriteChunk(PngEncoder* encoder, const uint8_t name[4], const uint8_t* data, size_t size);
const char* pngEncoderMessage(const PngEncoder* encoder);
void pngEncoderClose(PngEncoder* encoder);

/* True when chunk is an iCCP whose profile is for grey pixels (its header's
   colour space is 'GRAY'), which no longer fits a picture written in
   colour; false for any other chunk or a profile that cannot be read. */
int pngIsGreyProfile(const PngChunk* chunk);

/* The library versions linked, for --version. */
const char* pngCodecLibpngVersion(void);
const char* pngCodecZlibVersion(void);

#ifdef __cplusplus
}
#endif

#endif

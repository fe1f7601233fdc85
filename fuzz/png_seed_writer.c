/* The fuzz corpus's PNG writer (png_seed_writer.h). */
#include "png_seed_writer.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* The file as libpng writes it. */
typedef struct Sink {
    uint8_t* bytes;
    size_t size;
    size_t room;
    int failed;
} Sink;

static void writeToSink(png_structp png, png_bytep data, size_t count) {
    Sink* sink = (Sink*)png_get_io_ptr(png);
    if (sink->size + count > sink->room) {
        const size_t room = (sink->size + count) * 2;
        uint8_t* grown = (uint8_t*)realloc(sink->bytes, room);
        if (!grown) {
            sink->failed = 1;
            png_error(png, "out of memory");
        }
        sink->bytes = grown;
        sink->room = room;
    }
    memcpy(sink->bytes + sink->size, data, count);
    sink->size += count;
}

static void flushSink(png_structp png) { (void)png; }

static void onError(png_structp png, png_const_charp message) {
    fprintf(stderr, "png_seed_writer: %s\n", message);
    png_longjmp(png, 1);
}

static void onWarning(png_structp png, png_const_charp message) {
    (void)png;
    fprintf(stderr, "png_seed_writer: warning: %s\n", message);
}

static int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

/* The colour-space chunks must come before PLTE; the rest of those before
   the pixels may stand after it. */
static int beforePalette(const char* name) {
    return strcmp(name, "iCCP") == 0 || strcmp(name, "sRGB") == 0 || strcmp(name, "gAMA") == 0 ||
           strcmp(name, "cHRM") == 0;
}

static void setForm(png_structp png, png_infop info, const PngSeed* seed, uint32_t height) {
    png_set_IHDR(png, info, seed->width, height, seed->bitDepth, seed->colourType,
                 seed->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (seed->paletteEntries > 0) {
        png_color palette[256];
        int i;
        for (i = 0; i < seed->paletteEntries; ++i) {
            palette[i].red = seed->palette[3 * i];
            palette[i].green = seed->palette[3 * i + 1];
            palette[i].blue = seed->palette[3 * i + 2];
        }
        png_set_PLTE(png, info, palette, seed->paletteEntries);
    }
    if (seed->alphaEntries > 0) png_set_tRNS(png, info, (png_bytep)seed->paletteAlpha, seed->alphaEntries, NULL);
    if (seed->hasKey) {
        png_color_16 key;
        memset(&key, 0, sizeof key);
        key.gray = seed->key[0];
        key.red = seed->key[0];
        key.green = seed->key[1];
        key.blue = seed->key[2];
        png_set_tRNS(png, info, NULL, 0, &key);
    }
}

/* Each chunk as libpng writes an unknown one, in its place. */
static void setChunks(png_structp png, png_infop info, const PngSeed* seed, png_unknown_chunk* list) {
    size_t i;
    if (seed->chunkCount == 0) return;
    for (i = 0; i < seed->chunkCount; ++i) {
        const PngSeedChunk* chunk = &seed->chunks[i];
        memcpy(list[i].name, chunk->name, 5);
        list[i].data = (png_bytep)chunk->data;
        list[i].size = chunk->size;
        list[i].location = (png_byte)(chunk->afterPixels         ? PNG_AFTER_IDAT
                                      : beforePalette(chunk->name) ? PNG_HAVE_IHDR
                                                                   : PNG_HAVE_PLTE);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, (png_const_bytep)chunk->name, 1);
    }
    png_set_unknown_chunks(png, info, list, (int)seed->chunkCount);
}

/* The rows, pass by pass for an interlaced seed. */
static void writeRows(png_structp png, const PngSeed* seed, uint32_t height, size_t rowBytes) {
    const int passes = seed->interlaced ? png_set_interlace_handling(png) : 1;
    int pass;
    uint32_t y;
    for (pass = 0; pass < passes; ++pass)
        for (y = 0; y < height; ++y) png_write_row(png, seed->samples + y * rowBytes);
}

/* A file of a seed's first rows made to claim its whole height, and cut
   after the pixel data: libpng flushes no partial IDAT before the end, so
   the picture is written whole at the height of those rows, then its IHDR
   says the full height (with the CRC that makes it good) and its IEND is
   cut off. */
static int claimWholeHeight(Sink* sink, uint32_t height) {
    enum { HEIGHT_AT = 20, IHDR_TYPE_AT = 12, IHDR_CRC_AT = 29, IEND_BYTES = 12 };
    uLong crc;
    if (sink->size < IHDR_CRC_AT + 4 + IEND_BYTES) return -1;
    sink->bytes[HEIGHT_AT] = (uint8_t)(height >> 24);
    sink->bytes[HEIGHT_AT + 1] = (uint8_t)(height >> 16);
    sink->bytes[HEIGHT_AT + 2] = (uint8_t)(height >> 8);
    sink->bytes[HEIGHT_AT + 3] = (uint8_t)height;
    crc = crc32(crc32(0L, Z_NULL, 0), sink->bytes + IHDR_TYPE_AT, IHDR_CRC_AT - IHDR_TYPE_AT);
    sink->bytes[IHDR_CRC_AT] = (uint8_t)(crc >> 24);
    sink->bytes[IHDR_CRC_AT + 1] = (uint8_t)(crc >> 16);
    sink->bytes[IHDR_CRC_AT + 2] = (uint8_t)(crc >> 8);
    sink->bytes[IHDR_CRC_AT + 3] = (uint8_t)crc;
    sink->size -= IEND_BYTES;
    return 0;
}

int writePngSeed(const PngSeed* seed, uint8_t** bytes, size_t* size) {
    const size_t sampleBytes = seed->bitDepth == 16 ? 2 : 1;
    const size_t rowBytes = (size_t)seed->width * (size_t)channelsOf(seed->colourType) * sampleBytes;
    const uint32_t height = seed->rowsWritten < seed->height ? seed->rowsWritten : seed->height;
    png_unknown_chunk list[16];
    Sink sink = {NULL, 0, 0, 0};
    png_structp png;
    png_infop info;
    *bytes = NULL;
    *size = 0;
    if (seed->chunkCount > sizeof list / sizeof list[0]) return -1;
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, onError, onWarning);
    if (!png) return -1;
    info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : NULL);
        free(sink.bytes);
        return -1;
    }
    /* Widths beyond libpng's default limit are what some seeds claim. */
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_write_fn(png, &sink, writeToSink, flushSink);
    if (seed->indexBeyondPalette) png_set_check_for_invalid_index(png, 0);
    setForm(png, info, seed, height);
    setChunks(png, info, seed, list);
    png_write_info(png, info);
    if (seed->bitDepth < 8) png_set_packing(png);
    writeRows(png, seed, height, rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (height < seed->height && claimWholeHeight(&sink, seed->height) != 0) {
        free(sink.bytes);
        return -1;
    }
    *bytes = sink.bytes;
    *size = sink.size;
    return 0;
}

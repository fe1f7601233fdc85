/* The PNG benchmark's floor through libpng alone: a PNG decoded row by row
   and the same rows encoded again at the batch tool's settings (zlib level
   6, memory level 8, a window of 15 bits, libpng's default filters and
   strategy, no interlace: src/png/png_codec.c), with nothing between;
   and the benchmark's pictures written at those settings. One thread. C,
   as libpng's longjmp asks. */
#ifndef TONVALE_PNG_FLOOR_CODEC_H
#define TONVALE_PNG_FLOOR_CODEC_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PNG_FLOOR_MESSAGE_BYTES = 160 };

/* count bytes to the output; 0 when all went. */
typedef int (*PngFloorWrite)(void* context, const uint8_t* data, size_t count);
/* Row y of the picture, red, green, blue, into rgb. */
typedef void (*PngFloorDraw)(void* context, uint32_t y, uint8_t* rgb);

/* Writes a width × height 8-bit RGB PNG whose rows draw makes: 0, or -1
   with libpng's words in message. */
int pngFloorWritePicture(uint32_t width, uint32_t height, PngFloorDraw draw, void* drawContext,
                         PngFloorWrite write, void* writeContext, char* message);

/* Decodes the PNG read from in and writes its rows again, in its own kind
   and depth (PLTE and tRNS kept, no other chunk): 0, or -1 with libpng's
   words in message (also for an interlaced or a 16-bit picture, which the
   batch tool writes otherwise). */
int pngFloorTranscode(FILE* in, PngFloorWrite write, void* writeContext, char* message);

#ifdef __cplusplus
}
#endif

#endif

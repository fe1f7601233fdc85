/* A PNG in memory decoded through libpng into 8-bit RGBA, top row first,
   for fuzz_png_stream's checks of the batch tool's inputs and outputs, on
   a path of its own: libpng's expansions make every kind RGBA (a palette
   or a tRNS colour its alpha, a grey of 1, 2 or 4 bits its 8-bit value),
   and the ancillary chunks the tool copies are dropped unread, as the
   tool leaves them unread. C, as libpng's longjmp asks
   (src/png/png_codec.h). */
#ifndef TONVALE_PNG_READBACK_H
#define TONVALE_PNG_READBACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PngRgba {
    uint32_t width;
    uint32_t height;
    uint8_t* pixels;  /* malloc'd: width × height × 4 bytes */
} PngRgba;

enum {
    PNG_READBACK_OK = 0,
    PNG_READBACK_REFUSED,    /* libpng refused the file (the words in message) */
    PNG_READBACK_TOO_LARGE   /* more pixels than asked for at most: not decoded */
};

/* Decodes the size bytes at data whole, through IEND, when the picture has
   at most maxPixels pixels; out->pixels is null unless PNG_READBACK_OK.
   message, of messageBytes, gets libpng's words on a refusal. */
int pngReadback(const uint8_t* data, size_t size, uint64_t maxPixels, PngRgba* out, char* message,
                size_t messageBytes);
void pngReadbackRelease(PngRgba* picture);

#ifdef __cplusplus
}
#endif

#endif

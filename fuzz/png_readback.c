/* fuzz_png_stream's own PNG decoder (png_readback.h). */
#include "png_readback.h"

#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* The ancillary chunks the tool copies without reading them. */
static const png_byte COPIED_CHUNKS[] = "iCCP\0sRGB\0gAMA\0cHRM\0pHYs\0eXIf\0tEXt\0zTXt\0iTXt";
/* Must match the number of names in COPIED_CHUNKS. Each takes five bytes, four letters and a NUL,
   and the literal's own terminator ends the last. */
enum { COPIED_CHUNK_COUNT = 9 };

typedef struct Source {
    const uint8_t* data;
    size_t size;
    size_t next;
    char* message;
    size_t messageBytes;
} Source;

/* next never passes size, so the subtraction cannot wrap, as next + count could for a huge count.
   A short read ends the decoding through png_error. */
static void readFromSource(png_structp png, png_bytep dest, size_t count) {
    Source* source = (Source*)png_get_io_ptr(png);
    if (count > source->size - source->next) png_error(png, "unexpected end of file");
    memcpy(dest, source->data + source->next, count);
    source->next += count;
}

/* libpng requires that an error handler not return: the jump lands at the setjmp in pngReadback,
   which frees everything. strncpy leaves a message that fills the buffer unterminated, hence the
   explicit NUL. */
static void onError(png_structp png, png_const_charp message) {
    Source* source = (Source*)png_get_error_ptr(png);
    if (source->messageBytes > 0) {
        strncpy(source->message, message ? message : "", source->messageBytes - 1);
        source->message[source->messageBytes - 1] = '\0';
    }
    png_longjmp(png, 1);
}

static void onWarning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

/* Every kind as 8-bit RGBA, every pass of an interlaced picture. */
static void askForRgba(png_structp png, png_infop info) {
    const int colourType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    /* png_set_expand already turns a tRNS into alpha, so only a picture with neither gets the
       opaque filler byte. */
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    /* Must follow the requests above, so that png_get_rowbytes reports the converted row length. */
    png_read_update_info(png, info);
}

int pngReadback(const uint8_t* data, size_t size, uint64_t maxPixels, PngRgba* out, char* message,
                size_t messageBytes) {
    Source source = {data, size, 0, message, messageBytes};
    png_structp png;
    png_infop info = NULL;
    /* Set after the setjmp and freed after a longjmp to it. */
    png_bytepp volatile rows = NULL;
    uint32_t y;
    out->width = out->height = 0;
    out->pixels = NULL;
    if (messageBytes > 0) message[0] = '\0';
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    if (!png) return PNG_READBACK_REFUSED;
    info = png_create_info_struct(png);
    /* Errors raised below come back here. Whatever was not yet allocated is still null, which free
       accepts. */
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : NULL, NULL);
        free(rows);
        free(out->pixels);
        out->pixels = NULL;
        return PNG_READBACK_REFUSED;
    }
    /* Lifts libpng's default limits on width and height, leaving the size decision to maxPixels. */
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &source, readFromSource);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, COPIED_CHUNKS, COPIED_CHUNK_COUNT);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    /* Multiplied in 64 bits: 65536 × 65536 would wrap to 0 in 32. Nothing is allocated for pixels
       yet, and width and height stay set for the caller. */
    if ((uint64_t)out->width * out->height > maxPixels) {
        png_destroy_read_struct(&png, &info, NULL);
        return PNG_READBACK_TOO_LARGE;
    }
    askForRgba(png, info);
    if (png_get_rowbytes(png, info) != (size_t)out->width * 4) png_error(png, "not RGBA after the expansions");
    out->pixels = (uint8_t*)malloc((size_t)out->width * out->height * 4 + 1);
    rows = (png_bytepp)malloc(sizeof(png_bytep) * ((size_t)out->height + 1));
    if (!out->pixels || !rows) png_error(png, "out of memory");
    for (y = 0; y < out->height; ++y) rows[y] = out->pixels + (size_t)y * out->width * 4;
    png_read_image(png, rows);
    /* Reads on through IEND, so damage behind the pixels still refuses the picture and frees it. */
    png_read_end(png, NULL);
    free(rows);
    png_destroy_read_struct(&png, &info, NULL);
    return PNG_READBACK_OK;
}

/* Frees the pixels, not the struct. The null makes a repeated call harmless. */
void pngReadbackRelease(PngRgba* picture) {
    free(picture->pixels);
    picture->pixels = NULL;
}

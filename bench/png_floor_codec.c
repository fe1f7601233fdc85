/* The PNG benchmark's floor (png_floor_codec.h). */
#include "png_floor_codec.h"

#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* What writeThrough gets back from libpng as its I/O pointer. It lives in the stack frame of the
   function that runs the encoding, so the writer must be destroyed before that function returns. */
typedef struct Output {
    PngFloorWrite write;
    void* context;
    char* message;
} Output;

static void keepMessage(char* message, png_const_charp text) {
    /* strncpy leaves no terminator when the text fills the space, so at most 159 characters are
       copied and the last byte is set by hand. */
    strncpy(message, text ? text : "", PNG_FLOOR_MESSAGE_BYTES - 1);
    message[PNG_FLOOR_MESSAGE_BYTES - 1] = '\0';
}

/* libpng requires that an error handler never returns. The jump goes to the setjmp of the
   structure that failed, and only the first message is kept, as it names the cause. */
static void onError(png_structp png, png_const_charp text) {
    char* message = (char*)png_get_error_ptr(png);
    if (message[0] == '\0') keepMessage(message, text);
    png_longjmp(png, 1);
}

/* Given so that libpng's default handler does not print warnings to standard error. They leave
   message untouched, so it stays empty unless there is an error. */
static void onWarning(png_structp png, png_const_charp text) {
    (void)png;
    (void)text;
}

static void writeThrough(png_structp png, png_bytep data, size_t count) {
    Output* output = (Output*)png_get_io_ptr(png);
    /* Turns the callback's nonzero result into a libpng error, which leaves the encoder by longjmp
       and ends in the caller's clean-up. */
    if (output->write(output->context, data, count) != 0) png_error(png, "write failed");
}

/* Must exist even though it does nothing: given a null flush function, libpng uses its own, which
   treats the I/O pointer as a FILE. */
static void flushNothing(png_structp png) { (void)png; }

/* The batch tool's encoder settings (src/png/png_codec.c, setCompression). */
static void setToolsCompression(png_structp png) {
    png_set_compression_level(png, 6);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
}

static png_structp newWriter(Output* output, char* message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning);
    if (!png) return NULL;
    /* libpng refuses a width or height above 1,000,000 by default; this raises the limit to the
       format's own maximum of 2^31 - 1. */
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_write_fn(png, output, writeThrough, flushNothing);
    setToolsCompression(png);
    return png;
}

int pngFloorWritePicture(uint32_t width, uint32_t height, PngFloorDraw draw, void* drawContext,
                         PngFloorWrite write, void* writeContext, char* message) {
    Output output = {write, writeContext, message};
    png_structp png;
    png_infop info = NULL;
    /* Set after the setjmp and freed after a longjmp to it. */
    uint8_t* volatile row = NULL;
    uint32_t y;
    message[0] = '\0';
    png = newWriter(&output, message);
    if (!png) return -1;
    info = png_create_info_struct(png);
    /* Any libpng error below comes back here as a nonzero setjmp. png and info were set before it
       and don't change until then, so they need no volatile. row is still null if the error came
       before its allocation, and free accepts that. */
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : NULL);
        free(row);
        return -1;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    row = (uint8_t*)malloc((size_t)width * 3);
    /* Raised as a libpng error so that it shares the clean-up above and leaves its words in
       message. */
    if (!row) png_error(png, "out of memory");
    for (y = 0; y < height; ++y) {
        draw(drawContext, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    free(row);
    return 0;
}

/* The writer's IHDR, PLTE and tRNS: the reader's. */
static void copyForm(png_structp reader, png_infop readInfo, png_structp writer, png_infop writeInfo) {
    png_colorp palette;
    int entries;
    png_bytep alpha;
    png_color_16p key;
    png_set_IHDR(writer, writeInfo, png_get_image_width(reader, readInfo), png_get_image_height(reader, readInfo),
                 png_get_bit_depth(reader, readInfo), png_get_color_type(reader, readInfo), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    /* The getters hand out pointers into readInfo, set only when the chunk is present, hence the
       test of the returned flag. The setters copy the data, so the writer doesn't depend on the
       reader's memory. */
    if (png_get_PLTE(reader, readInfo, &palette, &entries) & PNG_INFO_PLTE)
        png_set_PLTE(writer, writeInfo, palette, entries);
    if (png_get_tRNS(reader, readInfo, &alpha, &entries, &key) & PNG_INFO_tRNS)
        png_set_tRNS(writer, writeInfo, alpha, entries, key);
}

int pngFloorTranscode(FILE* in, PngFloorWrite write, void* writeContext, char* message) {
    Output output = {write, writeContext, message};
    png_structp reader, writer = NULL;
    png_infop readInfo = NULL, writeInfo = NULL;
    uint8_t* volatile row = NULL;
    uint32_t y, height;
    int depth;
    message[0] = '\0';
    reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning);
    if (!reader) return -1;
    readInfo = png_create_info_struct(reader);
    writer = newWriter(&output, message);
    writeInfo = writer ? png_create_info_struct(writer) : NULL;
    if (!readInfo || !writeInfo) goto failed;
    /* Both structures send their errors here. */
    if (setjmp(png_jmpbuf(reader))) goto failed;
    /* Each structure jumps to its own buffer, so both need a setjmp before the first call that can
       fail. Either way the one clean-up at failed runs. */
    if (setjmp(png_jmpbuf(writer))) goto failed;
    png_init_io(reader, in);
    png_read_info(reader, readInfo);
    depth = png_get_bit_depth(reader, readInfo);
    if (png_get_interlace_type(reader, readInfo) != PNG_INTERLACE_NONE) png_error(reader, "interlaced");
    if (depth > 8) png_error(reader, "16-bit channels");
    /* One byte a sample, as the batch tool reads and writes them. */
    if (depth < 8) png_set_packing(reader);
    png_read_update_info(reader, readInfo);
    copyForm(reader, readInfo, writer, writeInfo);
    png_write_info(writer, writeInfo);
    if (depth < 8) png_set_packing(writer);
    /* Asked for after png_read_update_info, so that it counts unpacked samples: a row of ten 1-bit
       pixels takes 10 bytes, not 2. */
    row = (uint8_t*)malloc(png_get_rowbytes(reader, readInfo));
    if (!row) png_error(reader, "out of memory");
    height = png_get_image_height(reader, readInfo);
    for (y = 0; y < height; ++y) {
        png_read_row(reader, row, NULL);
        png_write_row(writer, row);
    }
    png_read_end(reader, NULL);
    png_write_end(writer, writeInfo);
    png_destroy_read_struct(&reader, &readInfo, NULL);
    png_destroy_write_struct(&writer, &writeInfo);
    free(row);
    return 0;

failed:
    /* Reached with any of the structures missing, so info pointers are passed only when they were
       made. */
    png_destroy_read_struct(&reader, readInfo ? &readInfo : NULL, NULL);
    if (writer) png_destroy_write_struct(&writer, writeInfo ? &writeInfo : NULL);
    free(row);
    return -1;
}

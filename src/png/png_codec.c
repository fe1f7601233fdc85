/* The only file that calls libpng (png_codec.h). Every entry point sets
   its own setjmp before calling into libpng and turns a longjmp into a
   result code; nothing here holds memory across one but what the
   decoder or encoder records and frees when closed. */
#include "png/png_codec.h"

#include <png.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* The ancillary chunks kept byte for byte: colour space, physical size,
   Exif and text. Known to libpng, they are handled as unknown so that it
   neither interprets nor rewrites them. */
static const png_byte KEPT_CHUNKS[] = "iCCP\0sRGB\0gAMA\0cHRM\0pHYs\0eXIf\0tEXt\0zTXt\0iTXt";
enum { KEPT_CHUNK_COUNT = 9 };

/* PngChunk is libpng's png_unknown_chunk under the tool's own name, so that
   the kept chunks pass from the decoder to the encoder without a copy. */
typedef char chunkLayoutMatches[(sizeof(PngChunk) == sizeof(png_unknown_chunk) &&
                                 offsetof(PngChunk, data) == offsetof(png_unknown_chunk, data) &&
                                 offsetof(PngChunk, size) == offsetof(png_unknown_chunk, size) &&
                                 offsetof(PngChunk, place) == offsetof(png_unknown_chunk, location))
                                    ? 1
                                    : -1];

/* What both directions record of a failure. */
typedef struct PngFailure {
    int ioFailed;
    int noMemory;
    int keptTooLarge;
    char message[PNG_CODEC_MESSAGE_BYTES];
} PngFailure;

struct PngDecoder {
    png_structp png;
    png_infop info;
    PngReadBytes read;
    void* context;
    size_t keptBytes;
    size_t keptLimit;
    PngFailure failure;
};

struct PngEncoder {
    png_structp png;
    png_infop info;
    PngWriteBytes write;
    void* context;
    PngFailure failure;
};

static int failureCode(const PngFailure* failure) {
    if (failure->ioFailed) return PNG_CODEC_IO_FAILED;
    if (failure->noMemory) return PNG_CODEC_NO_MEMORY;
    if (failure->keptTooLarge) return PNG_CODEC_KEPT_TOO_LARGE;
    return PNG_CODEC_DAMAGED;
}

/* libpng's error handler: keeps its text, then returns to the setjmp. */
static void onError(png_structp png, png_const_charp message) {
    PngFailure* failure = (PngFailure*)png_get_error_ptr(png);
    if (failure && failure->message[0] == '\0') {
        strncpy(failure->message, message ? message : "unknown error", PNG_CODEC_MESSAGE_BYTES - 1);
        failure->message[PNG_CODEC_MESSAGE_BYTES - 1] = '\0';
    }
    png_longjmp(png, 1);
}

static int isKeptChunk(const png_byte* name) {
    int i;
    for (i = 0; i < KEPT_CHUNK_COUNT; ++i)
        if (memcmp(KEPT_CHUNKS + 5 * i, name, 4) == 0) return 1;
    return 0;
}

/* A warning changes nothing the tool relies on (an index beyond PLTE reads
   as black), except a chunk to keep that libpng drops for its size or for
   the number of chunks it keeps ("iCCP: unknown chunk exceeds memory
   limits", "tEXt: no space in chunk cache"): that stops the file rather
   than lose the chunk. */
static void onWarning(png_structp png, png_const_charp message) {
    PngFailure* failure = (PngFailure*)png_get_error_ptr(png);
    if (!message || !failure) return;
    if (!strstr(message, "exceeds memory limits") && !strstr(message, "no space in chunk cache")) return;
    if (strlen(message) < 4 || !isKeptChunk((const png_byte*)message)) return;
    failure->keptTooLarge = 1;
    png_error(png, message);
}

/* The memory handlers record a failure, so that it is told from damage. */
static png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = malloc(size);
    if (!block) {
        PngFailure* failure = (PngFailure*)png_get_mem_ptr(png);
        if (failure) failure->noMemory = 1;
    }
    return block;
}

static void release(png_structp png, png_voidp block) {
    (void)png;
    free(block);
}

/* The read callback answers 0, PNG_READ_ENDED for a file that ends before
   the bytes asked (damage: libpng's own readers say so in these words), or
   anything else for a read that failed. */
static void readThrough(png_structp png, png_bytep dest, size_t count) {
    PngDecoder* decoder = (PngDecoder*)png_get_io_ptr(png);
    const int read = decoder->read(decoder->context, dest, count);
    if (read == 0) return;
    if (read != PNG_READ_ENDED) decoder->failure.ioFailed = 1;
    png_error(png, read == PNG_READ_ENDED ? "unexpected end of file" : "read failed");
}

static void writeThrough(png_structp png, png_bytep data, size_t count) {
    PngEncoder* encoder = (PngEncoder*)png_get_io_ptr(png);
    if (encoder->write(encoder->context, data, count) != 0) {
        encoder->failure.ioFailed = 1;
        png_error(png, "write failed");
    }
}

/* The output is flushed by its owner when it is committed. */
static void flushThrough(png_structp png) { (void)png; }

/* A chunk's first letter is lower case when the chunk is ancillary. */
static int isAncillary(const png_byte* name) { return (name[0] & 0x20) != 0; }

/* Sees every chunk handled as unknown before libpng keeps or drops it:
   counts the kept ones against their bound, and drops every other
   ancillary one. 0 lets libpng keep the chunk, or refuse a critical one
   it does not know; 1 drops it (answering 0 there would make libpng keep
   any chunk whose name says it is safe to copy, a private one say, and
   hold it in memory whatever its size); -1 stops the file. */
static int countKeptChunk(png_structp png, png_unknown_chunkp chunk) {
    PngDecoder* decoder = (PngDecoder*)png_get_user_chunk_ptr(png);
    if (!isKeptChunk(chunk->name)) return isAncillary(chunk->name) ? 1 : 0;
    if (chunk->size > decoder->keptLimit - decoder->keptBytes) {
        decoder->failure.keptTooLarge = 1;
        return -1;
    }
    decoder->keptBytes += chunk->size;
    return 0;
}

static void readFacts(PngDecoder* decoder, PngFacts* facts) {
    png_structp png = decoder->png;
    png_infop info = decoder->info;
    png_colorp palette = NULL;
    png_bytep alpha = NULL;
    png_color_16p key = NULL;
    int entries = 0, i;

    memset(facts, 0, sizeof *facts);
    facts->width = png_get_image_width(png, info);
    facts->height = png_get_image_height(png, info);
    facts->bitDepth = png_get_bit_depth(png, info);
    facts->colourType = png_get_color_type(png, info);
    facts->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    memset(facts->paletteAlpha, 255, sizeof facts->paletteAlpha);
    if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE) {
        if (entries > 256) entries = 256;
        facts->paletteEntries = entries;
        for (i = 0; i < entries; ++i) {
            facts->palette[3 * i] = palette[i].red;
            facts->palette[3 * i + 1] = palette[i].green;
            facts->palette[3 * i + 2] = palette[i].blue;
        }
    }
    entries = 0;
    if (png_get_tRNS(png, info, &alpha, &entries, &key) & PNG_INFO_tRNS) {
        if (facts->colourType == PNG_COLOR_TYPE_PALETTE && alpha) {
            if (entries > 256) entries = 256;
            facts->alphaEntries = entries;
            memcpy(facts->paletteAlpha, alpha, (size_t)entries);
        } else if (key) {
            /* The key's bits at the depth, as libpng's expansion reads it
               (and its writer takes no other): bits above them, which a
               valid file has not, are left out. */
            const uint16_t depthBits = (uint16_t)((1u << facts->bitDepth) - 1);
            facts->hasKey = 1;
            facts->keyGrey = key->gray & depthBits;
            facts->keyRed = key->red & depthBits;
            facts->keyGreen = key->green & depthBits;
            facts->keyBlue = key->blue & depthBits;
        }
    }
}

int pngDecoderOpen(PngDecoder** out, const PngLimits* limits, PngReadBytes read, void* context,
                   PngFacts* facts) {
    PngDecoder* decoder = (PngDecoder*)calloc(1, sizeof *decoder);
    *out = decoder;
    if (!decoder) return PNG_CODEC_NO_MEMORY;
    decoder->read = read;
    decoder->context = context;
    decoder->keptLimit = limits->keptBytes;
    decoder->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &decoder->failure, onError, onWarning,
                                            &decoder->failure, allocate, release);
    if (!decoder->png) return PNG_CODEC_NO_MEMORY;
    decoder->info = png_create_info_struct(decoder->png);
    if (!decoder->info) return PNG_CODEC_NO_MEMORY;
    if (setjmp(png_jmpbuf(decoder->png))) return failureCode(&decoder->failure);

    png_set_user_limits(decoder->png, limits->maxWidth, limits->maxHeight);
    png_set_chunk_malloc_max(decoder->png, limits->chunkBytes);
    png_set_chunk_cache_max(decoder->png, limits->chunks);
    png_set_read_fn(decoder->png, decoder, readThrough);
    png_set_keep_unknown_chunks(decoder->png, PNG_HANDLE_CHUNK_NEVER, NULL, 0);
    png_set_keep_unknown_chunks(decoder->png, PNG_HANDLE_CHUNK_ALWAYS, KEPT_CHUNKS, KEPT_CHUNK_COUNT);
    png_set_read_user_chunk_fn(decoder->png, decoder, countKeptChunk);
    png_read_info(decoder->png, decoder->info);
    readFacts(decoder, facts);
    if (facts->bitDepth < 8) png_set_packing(decoder->png);
    if (facts->interlaced) png_set_interlace_handling(decoder->png);
    png_read_update_info(decoder->png, decoder->info);
    return PNG_CODEC_OK;
}

int pngDecoderReadRows(PngDecoder* decoder, uint8_t* rows, uint32_t count, size_t stride) {
    uint32_t i;
    if (setjmp(png_jmpbuf(decoder->png))) return failureCode(&decoder->failure);
    for (i = 0; i < count; ++i) png_read_row(decoder->png, rows + (size_t)i * stride, NULL);
    return PNG_CODEC_OK;
}

int pngDecoderReadImage(PngDecoder* decoder, uint8_t* image, size_t stride) {
    const uint32_t height = png_get_image_height(decoder->png, decoder->info);
    int pass;
    uint32_t y;
    if (setjmp(png_jmpbuf(decoder->png))) return failureCode(&decoder->failure);
    /* Each of Adam7's passes puts its pixels into the rows the earlier ones began. */
    for (pass = 0; pass < 7; ++pass)
        for (y = 0; y < height; ++y) png_read_row(decoder->png, image + (size_t)y * stride, NULL);
    return PNG_CODEC_OK;
}

int pngDecoderFinish(PngDecoder* decoder) {
    if (setjmp(png_jmpbuf(decoder->png))) return failureCode(&decoder->failure);
    png_read_end(decoder->png, decoder->info);
    return PNG_CODEC_OK;
}

size_t pngDecoderChunks(PngDecoder* decoder, const PngChunk** chunks) {
    png_unknown_chunkp list = NULL;
    const int count = png_get_unknown_chunks(decoder->png, decoder->info, &list);
    *chunks = (const PngChunk*)list;
    return count > 0 ? (size_t)count : 0;
}

const char* pngDecoderMessage(const PngDecoder* decoder) { return decoder ? decoder->failure.message : ""; }

void pngDecoderClose(PngDecoder* decoder) {
    if (!decoder) return;
    if (decoder->png) png_destroy_read_struct(&decoder->png, decoder->info ? &decoder->info : NULL, NULL);
    free(decoder);
}

static void setForm(PngEncoder* encoder, const PngForm* form) {
    png_structp png = encoder->png;
    png_infop info = encoder->info;
    png_set_IHDR(png, info, form->width, form->height, form->bitDepth, form->colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (form->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        int i;
        for (i = 0; i < form->paletteEntries; ++i) {
            palette[i].red = form->palette[3 * i];
            palette[i].green = form->palette[3 * i + 1];
            palette[i].blue = form->palette[3 * i + 2];
        }
        png_set_PLTE(png, info, palette, form->paletteEntries);
        if (form->alphaEntries > 0)
            png_set_tRNS(png, info, (png_bytep)form->paletteAlpha, form->alphaEntries, NULL);
    } else if (form->hasKey) {
        png_color_16 key;
        memset(&key, 0, sizeof key);
        key.gray = form->keyGrey;
        key.red = form->keyRed;
        key.green = form->keyGreen;
        key.blue = form->keyBlue;
        png_set_tRNS(png, info, NULL, 0, &key);
    }
}

/* Settings that decide the compressed bytes, fixed here so that every
   build of the same libpng and zlib gives the same file; the strategy and
   the filters are libpng's defaults for the colour type and depth. */
static void setCompression(png_structp png, int level) {
    png_set_compression_level(png, level);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
}

static void addChunks(PngEncoder* encoder, const PngChunk* chunks, size_t count) {
    if (count == 0) return;
    png_set_unknown_chunks(encoder->png, encoder->info, (png_const_unknown_chunkp)chunks, (int)count);
}

int pngEncoderOpen(PngEncoder** out, const PngForm* form, const PngChunk* chunks, size_t count,
                   PngWriteBytes write, void* context) {
    PngEncoder* encoder = (PngEncoder*)calloc(1, sizeof *encoder);
    *out = encoder;
    if (!encoder) return PNG_CODEC_NO_MEMORY;
    encoder->write = write;
    encoder->context = context;
    encoder->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &encoder->failure, onError, onWarning,
                                             &encoder->failure, allocate, release);
    if (!encoder->png) return PNG_CODEC_NO_MEMORY;
    encoder->info = png_create_info_struct(encoder->png);
    if (!encoder->info) return PNG_CODEC_NO_MEMORY;
    if (setjmp(png_jmpbuf(encoder->png))) return failureCode(&encoder->failure);

    /* libpng's default limits (a million pixels each way) are for the files
       it reads: the tool writes pictures of any size its reader took. */
    png_set_user_limits(encoder->png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_write_fn(encoder->png, encoder, writeThrough, flushThrough);
    setCompression(encoder->png, form->level);
    setForm(encoder, form);
    png_set_keep_unknown_chunks(encoder->png, PNG_HANDLE_CHUNK_ALWAYS, KEPT_CHUNKS, KEPT_CHUNK_COUNT);
    addChunks(encoder, chunks, count);
    png_write_info(encoder->png, encoder->info);
    if (form->bitDepth < 8) png_set_packing(encoder->png);
    return PNG_CODEC_OK;
}

int pngEncoderWriteRows(PngEncoder* encoder, const uint8_t* rows, uint32_t count, ptrdiff_t stride) {
    uint32_t i;
    if (setjmp(png_jmpbuf(encoder->png))) return failureCode(&encoder->failure);
    for (i = 0; i < count; ++i) png_write_row(encoder->png, rows + (ptrdiff_t)i * stride);
    return PNG_CODEC_OK;
}

int pngEncoderFinish(PngEncoder* encoder, const PngChunk* chunks, size_t count) {
    if (setjmp(png_jmpbuf(encoder->png))) return failureCode(&encoder->failure);
    addChunks(encoder, chunks, count);
    png_write_end(encoder->png, encoder->info);
    return PNG_CODEC_OK;
}

int pngEncoderWriteChunk(PngEncoder* encoder, const uint8_t name[4], const uint8_t* data, size_t size) {
    if (setjmp(png_jmpbuf(encoder->png))) return failureCode(&encoder->failure);
    png_write_chunk(encoder->png, name, data, size);
    return PNG_CODEC_OK;
}

const char* pngEncoderMessage(const PngEncoder* encoder) { return encoder ? encoder->failure.message : ""; }

void pngEncoderClose(PngEncoder* encoder) {
    if (!encoder) return;
    if (encoder->png) png_destroy_write_struct(&encoder->png, encoder->info ? &encoder->info : NULL);
    free(encoder);
}

/* Only the profile's header is inflated: its colour space stands in bytes
   16 to 19. */
int pngIsGreyProfile(const PngChunk* chunk) {
    enum { HEADER_BYTES = 20 };
    unsigned char header[HEADER_BYTES];
    const uint8_t* end;
    const uint8_t* name;
    z_stream stream;
    int inflated;
    if (memcmp(chunk->name, "iCCP", 4) != 0 || !chunk->data) return 0;
    name = chunk->data;
    end = (const uint8_t*)memchr(name, 0, chunk->size);
    if (!end || (size_t)(end - name) + 2 > chunk->size || end[1] != 0) return 0;
    memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return 0;
    stream.next_in = (Bytef*)(end + 2);
    stream.avail_in = (uInt)(chunk->size - (size_t)(end - name) - 2);
    stream.next_out = header;
    stream.avail_out = HEADER_BYTES;
    inflated = inflate(&stream, Z_SYNC_FLUSH);
    inflateEnd(&stream);
    if ((inflated != Z_OK && inflated != Z_STREAM_END) || stream.avail_out != 0) return 0;
    return memcmp(header + 16, "GRAY", 4) == 0;
}

const char* pngCodecLibpngVersion(void) { return png_get_libpng_ver(NULL); }
const char* pngCodecZlibVersion(void) { return zlibVersion(); }

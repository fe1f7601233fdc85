/*
 * Feeds a PNG decoder from an open file and turns its codes into the tool's results. The decoder
 * pulls bytes through readBytes, which copies from a buffer and has refill load the next block
 * when that runs out. A failed read reaches the decoder as a plain code, so its cause waits in
 * readFailure until resultOf picks it up. open must succeed before rows are read; release gives up
 * the decoder and buffer but not the file.
 */
#include "png/png_input.h"

#include <cstring>

#include "common/read_result_code.h"
#include "common/result_codes.h"

// The read callback's answer when the system failed to read the file
// (beside PNG_READ_ENDED, png_codec.h).
const int PNG_READ_FAILED = 2;

PngInput::PngInput()
    : facts(), file{0}, fileSize(0), bufferOffset(0), bufferBytes(0), bufferNext(0), readFailure(IMG_OK),
      buffer(nullptr), decoder(nullptr) {}

uint32_t pngChannels(int colourType) {
    switch (colourType) {
    case PNG_TYPE_RGB: return 3;
    case PNG_TYPE_GREY_ALPHA: return 2;
    case PNG_TYPE_RGBA: return 4;
    default: return 1;
    }
}

uint32_t PngInput::rowBytes() const { return facts.width * pngChannels(facts.colourType); }

// The buffer's end is the file offset to read next, so 150,000 bytes arrive as 65,536, 65,536 and
// 18,928. The three positions change only after a good read; a failed one leaves them as they
// were.
int PngInput::refill() {
    const uint32_t next = bufferOffset + bufferBytes;
    const uint32_t left = fileSize - next;
    const uint32_t count = left < PNG_READ_BUFFER_BYTES ? left : PNG_READ_BUFFER_BYTES;
    const int read = readResultCode(readFileAt(file, next, buffer, count));
    if (read != IMG_OK) return read;
    bufferOffset = next;
    bufferBytes = count;
    bufferNext = 0;
    return IMG_OK;
}

int PngInput::readBytes(void* context, uint8_t* dest, size_t count) {
    PngInput* png = static_cast<PngInput*>(context);
    while (count > 0) {
        if (png->bufferNext == png->bufferBytes) {
            // Tested before refill, which at the file's end would have zero bytes to ask for and
            // could leave this loop turning without progress.
            if (png->bufferOffset + png->bufferBytes == png->fileSize) return PNG_READ_ENDED;
            png->readFailure = png->refill();
            if (png->readFailure != IMG_OK) return PNG_READ_FAILED;
        }
        const uint32_t held = png->bufferBytes - png->bufferNext;
        const uint32_t step = count < held ? static_cast<uint32_t>(count) : held;
        memcpy(dest, png->buffer + png->bufferNext, step);
        png->bufferNext += step;
        dest += step;
        count -= step;
    }
    return 0;
}

int PngInput::resultOf(int codecResult) const {
    switch (codecResult) {
    case PNG_CODEC_OK: return IMG_OK;
    case PNG_CODEC_IO_FAILED: return readFailure != IMG_OK ? readFailure : IMG_READ_FAILED;
    case PNG_CODEC_NO_MEMORY: return IMG_NO_MEMORY;
    case PNG_CODEC_KEPT_TOO_LARGE: return IMG_PNG_CHUNKS_TOO_LARGE;
    default: return IMG_PNG_DAMAGED;
    }
}

int PngInput::open(OsFile input, uint32_t size, const PngLimits& limits) {
    release();
    file = input;
    fileSize = size;
    bufferOffset = bufferBytes = bufferNext = 0;
    readFailure = IMG_OK;
    buffer = allocZeroed(PNG_READ_BUFFER_BYTES);
    if (!buffer) return IMG_NO_MEMORY;
    // Opening already reads through readBytes with this object as context, so the buffer and
    // positions must be set up first.
    const int opened = resultOf(pngDecoderOpen(&decoder, &limits, readBytes, this, &facts));
    if (opened != IMG_OK) return opened;
    // The depth is known only once the header is read; the decoder is still open on this refusal,
    // until release.
    return facts.bitDepth > 8 ? IMG_PNG_16_BIT : IMG_OK;
}

int PngInput::readRows(uint8_t* rows, uint32_t count, size_t stride) {
    return resultOf(pngDecoderReadRows(decoder, rows, count, stride));
}

int PngInput::readImage(uint8_t* image, size_t stride) { return resultOf(pngDecoderReadImage(decoder, image, stride)); }

int PngInput::finish() { return resultOf(pngDecoderFinish(decoder)); }

size_t PngInput::chunks(const PngChunk** list) { return pngDecoderChunks(decoder, list); }

const char* PngInput::message() const { return pngDecoderMessage(decoder); }

void PngInput::release() {
    pngDecoderClose(decoder);
    decoder = nullptr;
    freeBlock(buffer);
    buffer = nullptr;
}

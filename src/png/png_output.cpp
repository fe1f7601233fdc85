/*
 * Collects the bytes a PNG encoder produces and passes them to the target file in large blocks.
 * The encoder calls writeBytes, which fills the buffer and lets sendBuffer empty it when more
 * bytes arrive than fit. begin must come first, and one of the two finishing calls last, because
 * release drops whatever is still held.
 */
#include "png/png_output.h"

#include <cstring>

#include "common/os.h"
#include "common/result_codes.h"

PngOutput::PngOutput() : out(nullptr), buffer(nullptr), held(0), sent(0), encoder(nullptr) {}

// A refused write leaves held and sent untouched, so sent counts only bytes the target accepted.
bool PngOutput::sendBuffer() {
    if (held == 0) return true;
    if (!out->write(buffer, held)) return false;
    sent += held;
    held = 0;
    return true;
}

// A full buffer waits until another byte comes or the picture is finished. Given 600,000 bytes and
// an empty buffer, two blocks of 262,144 go out and 75,712 stay held. Any nonzero return tells the
// encoder that writing failed.
int PngOutput::writeBytes(void* context, const uint8_t* data, size_t count) {
    PngOutput* png = static_cast<PngOutput*>(context);
    while (count > 0) {
        if (png->held == PNG_WRITE_BUFFER_BYTES && !png->sendBuffer()) return 1;
        const uint32_t room = PNG_WRITE_BUFFER_BYTES - png->held;
        const uint32_t step = count < room ? static_cast<uint32_t>(count) : room;
        memcpy(png->buffer + png->held, data, step);
        png->held += step;
        data += step;
        count -= step;
    }
    return 0;
}

int PngOutput::resultOf(int codecResult) const {
    switch (codecResult) {
    case PNG_CODEC_OK: return IMG_OK;
    case PNG_CODEC_NO_MEMORY: return IMG_NO_MEMORY;
    // libpng refuses only what the tool asked wrongly: nothing a file or
    // user can cause, so it counts as a failure to write.
    default: return IMG_FILE_ERROR;
    }
}

int PngOutput::begin(ReplacingFile* target, const PngForm& form, const PngChunk* chunks, size_t count) {
    release();
    out = target;
    held = 0;
    sent = 0;
    buffer = allocZeroed(PNG_WRITE_BUFFER_BYTES);
    if (!buffer) return IMG_NO_MEMORY;
    // The encoder writes through writeBytes while it opens, so out, the counters and the buffer
    // are set before this call.
    return resultOf(pngEncoderOpen(&encoder, &form, chunks, count, writeBytes, this));
}

int PngOutput::writeRows(const uint8_t* rows, uint32_t count, ptrdiff_t stride) {
    return resultOf(pngEncoderWriteRows(encoder, rows, count, stride));
}

int PngOutput::finish(const PngChunk* chunks, size_t count) {
    const int finished = resultOf(pngEncoderFinish(encoder, chunks, count));
    if (finished != IMG_OK) return finished;
    return sendBuffer() ? IMG_OK : IMG_FILE_ERROR;
}

int PngOutput::writeChunk(const uint8_t name[4], const uint8_t* data, uint32_t size) {
    return resultOf(pngEncoderWriteChunk(encoder, name, data, size));
}

// Ends the picture without pngEncoderFinish: the trailing chunks and an empty IEND go through
// writeChunk, in that order, and the first failure stops the rest.
int PngOutput::finishAfterIdat(const PngChunk* chunks, size_t count) {
    static const uint8_t IEND_NAME[4] = {'I', 'E', 'N', 'D'};
    for (size_t i = 0; i < count; ++i) {
        const int written = writeChunk(chunks[i].name, chunks[i].data, static_cast<uint32_t>(chunks[i].size));
        if (written != IMG_OK) return written;
    }
    const int ended = writeChunk(IEND_NAME, nullptr, 0);
    if (ended != IMG_OK) return ended;
    return sendBuffer() ? IMG_OK : IMG_FILE_ERROR;
}

void PngOutput::release() {
    pngEncoderClose(encoder);
    encoder = nullptr;
    freeBlock(buffer);
    buffer = nullptr;
}

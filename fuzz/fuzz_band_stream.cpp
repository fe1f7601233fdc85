// Fuzz target for the batch tool's streaming path (cli/picture_stream.cpp),
// from memory: the input, taken as a file, goes through the header check
// and the band plan, with settings taken from its last bytes, and its bands
// are read and decoded as PictureStream does for the plan's way of reading,
// into buffers of exactly the plan's sizes. The plan must keep the promises
// of band_plan.h, nothing may read or write outside a buffer, and the bands
// of a picture of at most MAX_FUZZ_PIXELS pixels must be DibImage's pixels,
// byte for byte, failing where its decode fails; an 8-bit picture's bands
// decoded again as indices (the batch tool's --keep-palette) must name
// entries the file holds whose colours are those pixels, failing where the
// colours fail. Of a larger one only the
// bands band_choice.h chooses are decoded, so that the work of one input
// stays bounded whatever size its headers claim.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/band_plan.h"
#include "cli/picture_stream.h"
#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "image/bmp_rows.h"
#include "image/dib_image.h"
#include "band_choice.h"
#include "banded_decode.h"
#include "fuzz_check.h"

namespace {

// The settings from the input's last five bytes (zero where it is shorter):
// 1 to 16 threads, bands of at most 0 (as many rows as memory allows) to 3
// rows, memory from 32 MiB down to 16 bytes in uneven steps, and the RLE8
// chunk as the stream's own (0) or from the least one up to 64 KiB.
StreamSettings settingsFromTail(const uint8_t* data, size_t size) {
    auto byteAt = [&](size_t back) -> uint32_t { return size >= back ? data[size - back] : 0; };
    StreamSettings settings = {};
    settings.threads = 1 + byteAt(1) % 16;
    settings.maxBandRows = static_cast<int32_t>(byteAt(2) % 4);
    const uint32_t memory = STREAM_MEMORY_BYTES >> (byteAt(3) % 22);
    settings.memoryBytes = memory - (memory >> 9) * byteAt(4);
    const uint32_t chunkStep = byteAt(5);
    settings.rle8ChunkBytes = chunkStep == 0 ? 0 : RLE8_LEAST_CHUNK_BYTES - 1 + chunkStep * chunkStep;
    return settings;
}

// How the stream reads the bands of a layout (band_plan.h).
BandReading readingOf(const BmpLayout& layout) {
    if (layout.encoding == BMP_RLE8) return BAND_READ_RLE8;
    return layout.encoding == BMP_RGB24 && !layout.topDown ? BAND_READ_DIRECT : BAND_READ_ROWS;
}

// The RLE8 chunk the settings ask for: the stream's own for 0, the least
// one for less.
uint32_t chunkAskedFor(const StreamSettings& settings) {
    if (settings.rle8ChunkBytes == 0) return RLE8_CHUNK_BYTES;
    return settings.rle8ChunkBytes > RLE8_LEAST_CHUNK_BYTES ? settings.rle8ChunkBytes : RLE8_LEAST_CHUNK_BYTES;
}

// What the plan of the least memory holds: the four bands in flight of one
// conversion thread at one row each, and the RLE8 chunk.
uint64_t leastMemoryOf(const BmpLayout& layout, const StreamSettings& settings) {
    const BandReading reading = readingOf(layout);
    const uint64_t sourceRow = reading == BAND_READ_ROWS ? layout.sourceStride : 0;
    const uint64_t chunk = reading == BAND_READ_RLE8 ? chunkAskedFor(settings) : 0;
    return 4 * (layout.pixelStride + sourceRow) + chunk;
}

// A plan against the promises of band_plan.h: the picture in bands of its
// rows, no more threads than asked or than bands, buffers of whole rows,
// and all bands in flight within the memory bound.
void checkPlan(const BandPlan& plan, const BmpLayout& layout, const StreamSettings& settings) {
    require(layout.width <= MAX_STREAM_WIDTH);
    require(plan.reading == readingOf(layout));
    require(plan.bandRows >= 1 && plan.bandRows <= layout.height);
    require(settings.maxBandRows == 0 || plan.bandRows <= settings.maxBandRows);
    require(plan.bands == bandsOf(layout, plan.bandRows));
    require(plan.threads >= 1 && plan.threads <= settings.threads &&
            plan.threads <= static_cast<unsigned>(plan.bands));
    require(plan.slots == 2 * plan.threads + 2);
    const uint64_t rows = static_cast<uint32_t>(plan.bandRows);
    require(plan.pixelBytes == rows * layout.pixelStride);
    require(plan.sourceBytes == (plan.reading == BAND_READ_ROWS ? rows * layout.sourceStride : 0));
    require(plan.chunkBytes == (plan.reading == BAND_READ_RLE8 ? chunkAskedFor(settings) : 0));
    const uint64_t inFlight =
        static_cast<uint64_t>(plan.slots) * (static_cast<uint64_t>(plan.pixelBytes) + plan.sourceBytes) +
        plan.chunkBytes;
    require(inFlight <= settings.memoryBytes);
}

// The plan of layout under settings, checked: true with the plan when the
// stream takes the picture; a refusal only for a picture too wide, leaving
// the plan untouched.
bool planChecked(const BmpLayout& layout, const StreamSettings& settings, BandPlan* plan) {
    memset(plan, 0xA5, sizeof *plan);
    BandPlan untouched;
    memcpy(&untouched, plan, sizeof untouched);
    const int code = planBands(layout, settings, plan);
    const bool tooWide = layout.width > MAX_STREAM_WIDTH || leastMemoryOf(layout, settings) > settings.memoryBytes;
    require(code == (tooWide ? IMG_TOO_WIDE : IMG_OK));
    if (code != IMG_OK) {
        require(memcmp(plan, &untouched, sizeof untouched) == 0);
        return false;
    }
    checkPlan(*plan, layout, settings);
    return true;
}

// A picture on its way through the stream: the file in memory, its head
// and layout, the plan, one buffer of each kind the plan sizes, allocated
// with exactly its size, and where the RLE8 stream stands.
struct StreamedPicture {
    const uint8_t* data;
    uint32_t size;
    const uint8_t* head;
    const BmpLayout* layout;
    BandPlan plan;
    BmpRowPixels made;  // colours, or an 8-bit file's indices
    uint32_t rowBytes;  // of a row made: the 24-bit stride, or the file's of 8 bits
    uint32_t bandBytes; // plan.bandRows rows made: plan.pixelBytes for colours
    uint8_t* pixels;  // bandBytes
    uint8_t* source;  // plan.sourceBytes (BAND_READ_ROWS)
    uint8_t* chunk;   // plan.chunkBytes (BAND_READ_RLE8)
    BmpRowDecoder rle;
};

// A block of exactly count bytes, zero as the stream's allocZeroed makes
// them; null for none.
uint8_t* exactBlock(uint32_t count) {
    if (count == 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(calloc(count, 1));
    require(block != nullptr);
    return block;
}

void setUp(StreamedPicture& s, const uint8_t* data, uint32_t size, const uint8_t* head, const BmpLayout& layout,
           const BandPlan& plan, BmpRowPixels made) {
    s.data = data;
    s.size = size;
    s.head = head;
    s.layout = &layout;
    s.plan = plan;
    s.made = made;
    s.rowBytes = made == BMP_PIXELS_INDICES ? layout.sourceStride : layout.pixelStride;
    s.bandBytes = static_cast<uint32_t>(plan.bandRows) * s.rowBytes;
    s.pixels = exactBlock(s.bandBytes);
    s.source = exactBlock(plan.sourceBytes);
    s.chunk = exactBlock(plan.chunkBytes);
    s.rle.start(layout, head, size, made);
}

void release(StreamedPicture& s) {
    free(s.pixels);
    free(s.source);
    free(s.chunk);
}

// count bytes of the file from offset on into a buffer of bufferBytes, as
// the stream's readZeroFilled does: as far as the file goes, the rest zero.
// They end where the buffer does, so that a read beyond them is one beyond
// the block; the stream's buffer must hold them.
uint8_t* readIntoEnd(const StreamedPicture& s, uint64_t offset, uint8_t* buffer, uint32_t bufferBytes,
                     uint32_t count) {
    require(count <= bufferBytes);
    uint8_t* dest = buffer + (bufferBytes - count);
    const uint64_t inFile = offset < s.size ? s.size - offset : 0;
    const uint32_t got = inFile < count ? static_cast<uint32_t>(inFile) : count;
    if (got > 0) memcpy(dest, s.data + offset, got);
    memset(dest + got, 0, count - got);
    return dest;
}

// The band's file rows into the source buffer, then its 24-bit rows from
// them into dst: BAND_READ_ROWS.
int readAndConvertRows(StreamedPicture& s, int32_t first, int32_t end, uint8_t* dst) {
    const BmpByteRange range = bmpRowsRange(*s.layout, s.size, first, end);
    const uint8_t* window = readIntoEnd(s, range.offset, s.source, s.plan.sourceBytes, range.count);
    BmpRowDecoder rows;
    rows.start(*s.layout, s.head, s.size, s.made);
    rows.setSource(window, range.offset, range.count);
    return rows.decodeRows(first, end, dst, s.rowBytes) == BMP_ROWS_DONE ? IMG_OK : IMG_DAMAGED;
}

// The RLE8 stream decoded into the band, a chunk of the plan's size read
// whenever it needs one: BAND_READ_RLE8. A file in memory cannot shrink
// while it is read, so each fresh chunk must take the stream further (the
// stream reports a damaged file where one does not).
int decodeRle8Band(StreamedPicture& s, int32_t first, int32_t end, uint8_t* dst) {
    uint32_t refilledAt = 0;
    bool refilled = false;
    for (;;) {
        const BmpRowsResult result = s.rle.decodeRows(first, end, dst, s.rowBytes);
        if (result == BMP_ROWS_DONE) return IMG_OK;
        if (result == BMP_ROWS_DAMAGED) return IMG_DAMAGED;
        const uint32_t at = s.rle.rle.next;
        require(!refilled || at != refilledAt);
        const uint32_t left = s.size - at;
        const uint32_t count = left < s.plan.chunkBytes ? left : s.plan.chunkBytes;
        s.rle.setSource(readIntoEnd(s, at, s.chunk, s.plan.chunkBytes, count), at, count);
        refilled = true;
        refilledAt = at;
    }
}

// Band band read and decoded as the stream does for the plan's way of
// reading, into the pixel buffer: its rows end where the buffer does, so
// that a write beyond a short last band is one beyond the block too.
// IMG_OK with *rows set to them, or IMG_DAMAGED.
int streamBand(StreamedPicture& s, int32_t band, uint8_t** rows) {
    const BmpLayout& layout = *s.layout;
    const int32_t first = band * s.plan.bandRows;
    const int32_t end = layout.height - first > s.plan.bandRows ? first + s.plan.bandRows : layout.height;
    const uint32_t bandBytes = static_cast<uint32_t>(end - first) * s.rowBytes;
    require(bandBytes <= s.bandBytes);
    uint8_t* dst = s.pixels + (s.bandBytes - bandBytes);
    *rows = dst;
    switch (s.plan.reading) {
    case BAND_READ_DIRECT:
        // The file's rows are the image's rows, padding and all.
        require(layout.sourceStride == layout.pixelStride);
        readIntoEnd(s, layout.pixelOffset + static_cast<uint64_t>(first) * layout.sourceStride, s.pixels,
                    s.bandBytes, bandBytes);
        return IMG_OK;
    case BAND_READ_ROWS: return readAndConvertRows(s, first, end, dst);
    case BAND_READ_RLE8: return decodeRle8Band(s, first, end, dst);
    case BAND_READ_PNG:
    case BAND_READ_HELD: break;  // PNG inputs only, never a BMP's plan
    }
    require(false);
    return IMG_DAMAGED;
}

// The whole file's decode, for a picture small enough; IMG_NO_MEMORY and no
// pixels for a larger one.
int wholeDecode(const uint8_t* data, uint32_t size, const BmpLayout& layout, DibImage* image) {
    if (!isSmallPicture(layout)) return IMG_NO_MEMORY;
    image->fileBytes = allocZeroed(size);
    require(image->fileBytes != nullptr);
    memcpy(image->fileBytes, data, size);
    image->fileByteCount = size;
    return image->decodeFileBytes();
}

// The chosen bands of an 8-bit picture decoded as indices, which the
// reading as colours gave colourResult: the same result, and in each band
// indices of entries the file holds, whose colours are the whole file's
// decode where it was made.
void streamIndices(const uint8_t* data, uint32_t size, const uint8_t* head, const BmpLayout& layout,
                   const BandPlan& plan, const DibImage& whole, int wholeCode, int colourResult) {
    StreamedPicture s;
    setUp(s, data, size, head, layout, plan, BMP_PIXELS_INDICES);
    int result = IMG_OK;
    for (int32_t band = nextChosenBand(layout, plan.bandRows, plan.bands, -1); band < plan.bands && result == IMG_OK;
         band = nextChosenBand(layout, plan.bandRows, plan.bands, band)) {
        uint8_t* rows = nullptr;
        result = streamBand(s, band, &rows);
        const int32_t first = band * plan.bandRows;
        const int32_t count = static_cast<int32_t>((s.pixels + s.bandBytes - rows) / s.rowBytes);
        for (int32_t r = 0; result == IMG_OK && r < count; ++r) {
            for (int32_t x = 0; x < layout.width; ++x) {
                const uint8_t index = rows[static_cast<size_t>(r) * s.rowBytes + static_cast<size_t>(x)];
                require(index < layout.paletteEntries);
                if (wholeCode != IMG_OK) continue;
                const uint8_t* entry = head + layout.paletteOffset + size_t{layout.paletteEntryBytes} * index;
                const uint8_t* pixel =
                    whole.pixels + static_cast<size_t>(first + r) * layout.pixelStride + 3 * static_cast<size_t>(x);
                require(memcmp(entry, pixel, 3) == 0);
            }
        }
    }
    require(result == colourResult);
    release(s);
}

// The chosen bands of the picture through the stream; each band of a small
// one against the whole file's decode.
void streamPicture(const uint8_t* data, uint32_t size, const uint8_t* head, const BmpLayout& layout,
                   const StreamSettings& settings) {
    BandPlan plan;
    if (!planChecked(layout, settings, &plan)) return;
    DibImage whole;
    const int wholeCode = wholeDecode(data, size, layout, &whole);
    const bool compared = wholeCode != IMG_NO_MEMORY;
    StreamedPicture s;
    setUp(s, data, size, head, layout, plan, BMP_PIXELS_BGR);
    int result = IMG_OK;
    for (int32_t band = nextChosenBand(layout, plan.bandRows, plan.bands, -1); band < plan.bands && result == IMG_OK;
         band = nextChosenBand(layout, plan.bandRows, plan.bands, band)) {
        uint8_t* rows = nullptr;
        result = streamBand(s, band, &rows);
        if (result == IMG_OK && wholeCode == IMG_OK) {
            const int32_t first = band * plan.bandRows;
            const size_t bandBytes = static_cast<size_t>(s.pixels + plan.pixelBytes - rows);
            require(memcmp(rows, whole.pixels + static_cast<size_t>(first) * layout.pixelStride, bandBytes) == 0);
        }
    }
    if (compared) require((result == IMG_OK) == (wholeCode == IMG_OK));
    release(s);
    if (layout.bits == 8) streamIndices(data, size, head, layout, plan, whole, wholeCode, result);
    whole.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 24)) return 0;
    const uint32_t fileSize = static_cast<uint32_t>(size);
    // The head as PictureStream::open keeps it, in a block of exactly the
    // bytes of it that the file has, so that the check is seen to read
    // nothing beyond either.
    uint8_t* head = exactCopy(data, fileSize < bmp::LAYOUT_BYTES ? fileSize : bmp::LAYOUT_BYTES);
    BmpLayout layout;
    if (readBmpLayout(head, fileSize, &layout) == IMG_OK)
        streamPicture(data, fileSize, head, layout, settingsFromTail(data, size));
    free(head);
    return 0;
}

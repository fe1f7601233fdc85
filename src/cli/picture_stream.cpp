#include "cli/picture_stream.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "cli/band_plan.h"
#include "cli/band_slots.h"
#include "cli/png_output_plan.h"
#include "cli/worker_thread.h"
#include "cli/writer_hold.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "common/read_result_code.h"
#include "common/replacing_file.h"
#include "common/result_codes.h"
#include "image/bmp_rows.h"
#include "image/bmp_writer.h"
#include "png/png_output.h"
#include "png/png_pixels.h"

namespace {

// One picture's way through the reader (this thread), the conversion
// threads, the writer and the flusher.
struct Pipeline {
    // Set before the threads start and only read while they run, so read
    // without the lock; the threads are joined before anything here changes.
    PictureStream* picture;
    OsFile input;             // read at offsets, from any thread
    BandPlan plan;
    bool adjust;
    RgbShiftTable shiftTable; // set up while adjust is on
    ReplacingFile* out;       // written by the writer alone, flushed by the flusher
    uint32_t flushStep;       // 0: the output is flushed only when committed
    const char* holdPath;     // null, or where the writer holds after the first band
    BandSlots slots;          // allocated before, released after; what a slot holds is below
    // Bands are cut in the input's own order of rows (a BMP's from the
    // bottom, a PNG's from the top) and visited in it, or from the other
    // end. Within a band, the rows the writer takes are in the output's order.
    PictureFormat output;
    bool reverseRows;         // the input's order of rows is not the output's
    bool reverseVisit;        // bands are visited from the input's last one
    uint32_t width;           // of the picture, whatever its format
    int32_t height;
    uint32_t sourceRow;       // a PNG's row as the decoder gives it (the decoder itself
                              // is the reader's: it starts again beside the other threads)
    uint32_t pixelRow;        // bytes of a row of slot pixels
    PngPixelSource pixelSource;  // a PNG input's samples as pixels
    uint32_t outChannels;     // a PNG output's samples a pixel; 0: the input's rows as read
    const uint8_t* held;      // BAND_READ_HELD: the whole decoded picture
    PngOutput* png;           // a PNG output, written by the writer alone
    BmpRowDecoder::Rle8Position* rleStarts;  // where each RLE8 band starts, when visited backwards

    // The reader's own: only the thread that reads uses them.
    BmpRowDecoder rle;        // BAND_READ_RLE8: where the stream stands
                              // (slots.chunk holds its bytes at hand)
    int32_t pngNextRow;       // BAND_READ_PNG: the next row the decoder gives
    uint64_t pixelCap;        // the test setting's cap, 0 for none
    uint64_t pixelsRead;      // of rows read so far, against the cap

    // Shared under lock, and changed is notified after every change: the
    // fields below, and each slot's state and band. A slot's buffers,
    // offsets and bytes belong to the one thread whose step its state names
    // (the reader from free until read, one conversion thread while
    // converting, the writer from converted until free), and pass to the
    // next with the state, under the lock.
    std::mutex lock;
    std::condition_variable changed;
    int32_t nextConversion;   // the next band a conversion thread takes
    uint64_t writtenBytes;    // of the output, by the writer
    uint64_t flushedBytes;    // of the output, known to be on the medium
    bool writerDone;          // the writer wrote its last band, or left
    int failure;              // IMG_OK while all goes well
    bool stopping;            // every thread leaves at its next wait
};

const BmpLayout& layoutOf(const Pipeline& p) { return p.picture->layout; }
bool pngInput(const Pipeline& p) { return p.picture->format == PICTURE_PNG; }
int32_t heightOf(const Pipeline& p) { return p.height; }
uint32_t widthOf(const Pipeline& p) { return p.width; }
// The band of the input's order that the visit'th band visited is.
int32_t naturalBand(const Pipeline& p, int32_t visit) { return p.reverseVisit ? p.plan.bands - 1 - visit : visit; }
// The rows of a band of the input's order, counted in that order.
int32_t firstRowOf(const Pipeline& p, int32_t band) { return band * p.plan.bandRows; }
int32_t endRowOf(const Pipeline& p, int32_t band) {
    const int32_t end = firstRowOf(p, band) + p.plan.bandRows;
    return end < heightOf(p) ? end : heightOf(p);
}
uint32_t rowsOf(const Pipeline& p, int32_t band) { return static_cast<uint32_t>(endRowOf(p, band) - firstRowOf(p, band)); }

// Counts rows of the picture before the reader reads them, against the
// test setting's cap (StreamSettings::pixelCap): IMG_WORK_CAPPED once the
// rows read before reach it. The first rows are always read, however wide.
int countRowsRead(Pipeline& p, uint32_t rows) {
    if (p.pixelCap == 0) return IMG_OK;
    if (p.pixelsRead >= p.pixelCap) return IMG_WORK_CAPPED;
    const uint32_t width = widthOf(p);
    p.pixelsRead += static_cast<uint64_t>(rows) * (width > ROW_WORK_PIXELS ? width : ROW_WORK_PIXELS);
    return IMG_OK;
}

// The bytes of range, which lie inside the file as it was opened, into dest,
// and zero in the rest of its count bytes: the padding of a last row that
// the file leaves out. Every byte of range must arrive.
int readZeroPadded(OsFile input, const BmpByteRange& range, uint8_t* dest, uint32_t count) {
    const int read = readResultCode(readFileAt(input, range.offset, dest, range.count));
    if (read == IMG_OK) memset(dest + range.count, 0, count - range.count);
    return read;
}

// The decoder of one band's own source window.
BmpRowDecoder bandDecoder(const Pipeline& p, const Slot& slot) {
    BmpRowDecoder rows;
    rows.start(layoutOf(p), p.picture->head, p.picture->fileSize);
    rows.setSource(slot.source, slot.sourceOffset, slot.sourceBytes);
    return rows;
}

// The file rows of the band, which lie together in the file: from its top
// row back for a top-down file.
int readSourceRows(Pipeline& p, Slot& slot, int32_t first, int32_t end) {
    const BmpByteRange range = bmpRowsRange(layoutOf(p), p.picture->fileSize, first, end);
    slot.sourceOffset = range.offset;
    slot.sourceBytes = range.count;
    return readResultCode(readFileAt(p.input, range.offset, slot.source, range.count));
}

// Decodes the RLE8 stream into the band, reading chunks as it needs them.
// Every chunk arrives whole or fails the picture. A chunk holds any one
// item, and an item cut by the end of the file is damage, so the decoder
// never stops twice at one place; the check of that keeps a mistake there
// from becoming an endless loop.
int decodeRle8Band(Pipeline& p, Slot& slot, int32_t first, int32_t end) {
    uint32_t refilledAt = 0;
    bool refilled = false;
    for (;;) {
        const BmpRowsResult result = p.rle.decodeRows(first, end, slot.pixels, p.pixelRow);
        if (result == BMP_ROWS_DONE) return IMG_OK;
        if (result == BMP_ROWS_DAMAGED) return IMG_DAMAGED;
        const uint32_t at = p.rle.rle.next;
        if (refilled && at == refilledAt) return IMG_DAMAGED;
        const uint32_t left = p.picture->fileSize - at;
        const uint32_t count = left < p.plan.chunkBytes ? left : p.plan.chunkBytes;
        const int read = readResultCode(readFileAt(p.input, at, p.slots.chunk, count));
        if (read != IMG_OK) return read;
        p.rle.setSource(p.slots.chunk, at, count);
        refilled = true;
        refilledAt = at;
    }
}

// An RLE8 band visited out of the stream's order starts where the stream
// stood before it (noted by noteRle8Starts): with nothing of it at hand,
// the decoder reads it from there.
int decodeRle8BandAnywhere(Pipeline& p, Slot& slot, int32_t band) {
    if (p.rleStarts) {
        p.rle.rle = p.rleStarts[band];
        p.rle.setSource(p.slots.chunk, p.rle.rle.next, 0);
    }
    return decodeRle8Band(p, slot, firstRowOf(p, band), endRowOf(p, band));
}

// The PNG's rows of the band into the slot's source. The decoder only goes
// forwards: for a band above where it stands it starts the file again,
// and rows before the band are read through the slot too. The last band
// also reads the file through its end, its chunks after the rows among it.
int readPngBand(Pipeline& p, Slot& slot, int32_t band) {
    PngInput& png = p.picture->png;
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    const uint32_t row = p.sourceRow;
    if (p.pngNextRow > first) {
        const int reopened = p.picture->reopenPng();
        if (reopened != IMG_OK) return reopened;
        p.pngNextRow = 0;
    }
    while (p.pngNextRow < first) {
        const int32_t skipped = first - p.pngNextRow < p.plan.bandRows ? first - p.pngNextRow : p.plan.bandRows;
        int read = countRowsRead(p, static_cast<uint32_t>(skipped));
        if (read == IMG_OK) read = png.readRows(slot.source, static_cast<uint32_t>(skipped), row);
        if (read != IMG_OK) return read;
        p.pngNextRow += skipped;
    }
    int read = countRowsRead(p, static_cast<uint32_t>(end - first));
    if (read == IMG_OK) read = png.readRows(slot.source, static_cast<uint32_t>(end - first), row);
    if (read == IMG_OK) p.pngNextRow = end;
    if (read == IMG_OK && end == heightOf(p)) read = png.finish();
    return read;
}

int readBand(Pipeline& p, Slot& slot, int32_t visit) {
    const int32_t band = naturalBand(p, visit);
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    // readPngBand counts its own rows, those it reads again among them.
    if (p.plan.reading != BAND_READ_PNG) {
        const int counted = countRowsRead(p, rowsOf(p, band));
        if (counted != IMG_OK) return counted;
    }
    switch (p.plan.reading) {
    case BAND_READ_DIRECT:
        // The file's rows are the band's 24-bit rows.
        return readZeroPadded(p.input, bmpRowsRange(layoutOf(p), p.picture->fileSize, first, end), slot.pixels,
                              rowsOf(p, band) * p.pixelRow);
    case BAND_READ_ROWS: return readSourceRows(p, slot, first, end);
    case BAND_READ_RLE8: return decodeRle8BandAnywhere(p, slot, band);
    case BAND_READ_PNG: return readPngBand(p, slot, band);
    case BAND_READ_HELD: return IMG_OK;
    }
    return IMG_DAMAGED;
}

void adjustRow(Pipeline& p, uint8_t* bgr) {
    if (p.adjust) shiftRgbRow(bgr, widthOf(p), p.shiftTable);
}

// A BMP band's 24-bit rows (unless the reading made them) and the
// adjustment of each of their pixels, row padding untouched; for a PNG
// output in red, green, blue.
int convertBmpBand(Pipeline& p, Slot& slot, int32_t band) {
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    if (p.plan.reading == BAND_READ_ROWS) {
        BmpRowDecoder rows = bandDecoder(p, slot);
        if (rows.decodeRows(first, end, slot.pixels, p.pixelRow) != BMP_ROWS_DONE) return IMG_DAMAGED;
    }
    for (int32_t r = 0; r < end - first; ++r) {
        uint8_t* row = slot.pixels + static_cast<size_t>(r) * p.pixelRow;
        adjustRow(p, row);
        if (p.output == PICTURE_PNG) bgrToRgb(row, widthOf(p));
    }
    return IMG_OK;
}

// The samples of a PNG band's r'th row.
const uint8_t* pngSamples(const Pipeline& p, const Slot& slot, int32_t band, uint32_t r) {
    const size_t row = p.sourceRow;
    if (p.held) return p.held + (static_cast<size_t>(firstRowOf(p, band)) + r) * row;
    return slot.source + r * row;
}

// A PNG band's rows as pixels, adjusted, then as the output's: a BMP's
// 24-bit rows from the bottom, or a PNG's samples. Rows written as they
// were read need nothing.
int convertPngBand(Pipeline& p, Slot& slot, int32_t band) {
    if (p.output == PICTURE_PNG && p.outChannels == 0) return IMG_OK;
    const uint32_t rows = rowsOf(p, band), width = widthOf(p);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* samples = pngSamples(p, slot, band, r);
        const uint32_t placed = p.reverseRows ? rows - 1 - r : r;
        uint8_t* row = slot.pixels + static_cast<size_t>(placed) * p.pixelRow;
        samplesToBgr(p.pixelSource, samples, width, row);
        adjustRow(p, row);
        if (p.output == PICTURE_PNG) bgrToOutput(p.pixelSource, samples, width, row, p.outChannels);
    }
    return IMG_OK;
}

int convertBand(Pipeline& p, Slot& slot, int32_t visit) {
    const int32_t band = naturalBand(p, visit);
    return pngInput(p) ? convertPngBand(p, slot, band) : convertBmpBand(p, slot, band);
}

// Bytes of the band's rows in a BMP output.
uint32_t bmpBandBytes(const Pipeline& p, int32_t band) { return rowsOf(p, band) * p.pixelRow; }

// Where the band's rows go in a BMP output: its rows from the bottom.
uint64_t bmpBandOffset(const Pipeline& p, int32_t band) {
    const int32_t fromBottom = pngInput(p) ? heightOf(p) - endRowOf(p, band) : firstRowOf(p, band);
    return bmp::HEADERS_BYTES + static_cast<uint64_t>(fromBottom) * p.pixelRow;
}

// A PNG output's rows of the band, from the top: as read, or converted;
// a BMP input's converted rows lie bottom row first.
int writePngBand(Pipeline& p, const Slot& slot, int32_t band, uint32_t* written) {
    const uint32_t rows = rowsOf(p, band);
    const uint64_t before = p.png->written();
    int result;
    if (p.outChannels == 0) {
        result = p.png->writeRows(pngSamples(p, slot, band, 0), rows, p.sourceRow);
    } else if (p.reverseRows) {
        const ptrdiff_t stride = static_cast<ptrdiff_t>(p.pixelRow);
        result = p.png->writeRows(slot.pixels + (rows - 1) * stride, rows, -stride);
    } else {
        result = p.png->writeRows(slot.pixels, rows, p.pixelRow);
    }
    *written = static_cast<uint32_t>(p.png->written() - before);
    return result;
}

int writeBand(Pipeline& p, const Slot& slot, int32_t visit, uint32_t* written) {
    const int32_t band = naturalBand(p, visit);
    int result;
    if (p.output == PICTURE_PNG) {
        result = writePngBand(p, slot, band, written);
    } else {
        *written = bmpBandBytes(p, band);
        result = p.out->writeAt(bmpBandOffset(p, band), slot.pixels, *written) ? IMG_OK : IMG_FILE_ERROR;
    }
    if (result == IMG_OK && visit == 0 && p.holdPath) holdWhileMarked(p.holdPath);
    return result;
}

int writeBmpHeaders(Pipeline& p) {
    uint8_t header[bmp::HEADERS_BYTES] = {};
    fillBmpHeaders(header, static_cast<int32_t>(widthOf(p)), heightOf(p));
    return p.out->writeAt(0, header, sizeof header) ? IMG_OK : IMG_FILE_ERROR;
}

int writeBmpTrailer(Pipeline& p) {
    const uint8_t trailer[bmp::TRAILER_BYTES] = {};
    const uint64_t end = bmp::HEADERS_BYTES + static_cast<uint64_t>(heightOf(p)) * p.pixelRow;
    return p.out->writeAt(end, trailer, sizeof trailer) ? IMG_OK : IMG_FILE_ERROR;
}

// Under the lock: the first failure is the one reported.
void noteResult(Pipeline& p, int result) {
    if (result != IMG_OK && p.failure == IMG_OK) {
        p.failure = result;
        p.stopping = true;
    }
}

// Hands slot on in state next, or records the failure that stops every
// thread; written counts the output bytes the step wrote.
void finishStep(Pipeline& p, Slot& slot, int result, SlotState next, uint32_t written = 0) {
    std::lock_guard<std::mutex> held(p.lock);
    p.writtenBytes += written;
    noteResult(p, result);
    slot.state = next;
    p.changed.notify_all();
}

// Waits under held until ready() or the pipeline stops; false when it stops.
template <typename Ready>
bool waitFor(Pipeline& p, std::unique_lock<std::mutex>& held, Ready ready) {
    p.changed.wait(held, [&] { return p.stopping || ready(); });
    return !p.stopping;
}

// Waits until the writer has written every band read so far, or the
// pipeline stops: at the test setting's cap, so that the bands before it
// are written whatever the threads' timing.
void waitUntilAllWritten(Pipeline& p) {
    std::unique_lock<std::mutex> held(p.lock);
    waitFor(p, held, [&] {
        for (uint32_t i = 0; i < p.slots.count; ++i)
            if (p.slots.slots[i].state != SLOT_FREE) return false;
        return true;
    });
}

void readAll(Pipeline* p) {
    for (int32_t band = 0; band < p->plan.bands; ++band) {
        Slot& slot = p->slots.of(band);
        {
            std::unique_lock<std::mutex> held(p->lock);
            if (!waitFor(*p, held, [&] { return slot.state == SLOT_FREE; })) return;
            slot.band = band;
        }
        const int result = readBand(*p, slot, band);
        if (result == IMG_WORK_CAPPED) waitUntilAllWritten(*p);
        finishStep(*p, slot, result, SLOT_READ);
    }
}

void convertAll(void* pipeline) {
    Pipeline* p = static_cast<Pipeline*>(pipeline);
    for (;;) {
        int32_t band;
        {
            std::unique_lock<std::mutex> held(p->lock);
            const bool going = waitFor(*p, held, [&] {
                if (p->nextConversion == p->plan.bands) return true;
                const Slot& next = p->slots.of(p->nextConversion);
                return next.state == SLOT_READ && next.band == p->nextConversion;
            });
            if (!going || p->nextConversion == p->plan.bands) return;
            band = p->nextConversion++;
            p->slots.of(band).state = SLOT_CONVERTING;
        }
        Slot& slot = p->slots.of(band);
        finishStep(*p, slot, convertBand(*p, slot, band), SLOT_CONVERTED);
    }
}

void writeAll(void* pipeline) {
    Pipeline* p = static_cast<Pipeline*>(pipeline);
    int result = IMG_OK;
    for (int32_t band = 0; band < p->plan.bands && result == IMG_OK; ++band) {
        Slot& slot = p->slots.of(band);
        {
            std::unique_lock<std::mutex> held(p->lock);
            if (!waitFor(*p, held, [&] { return slot.state == SLOT_CONVERTED && slot.band == band; })) return;
        }
        uint32_t written = 0;
        result = writeBand(*p, slot, band, &written);
        finishStep(*p, slot, result, SLOT_FREE, written);
    }
    std::lock_guard<std::mutex> held(p->lock);
    noteResult(*p, result);
    p->writerDone = true;
    p->changed.notify_all();
}

// Flushes the output while the writer goes on, each time it has written
// another flushStep bytes: the medium then takes the picture as it
// is made, and the commit's own flush only waits for the last of it.
// Without the lock it only calls out->flushWritten, which ReplacingFile
// allows beside the writer's writes (the pipeline starts this thread only
// where the system lets it): that call reads the output's kind and handle,
// set by begin before the threads start and changed only by commit or
// abandon after they are joined. The count it records was taken under
// the lock before the flush, so it never says more is on the medium than
// the flush covered.
void flushBehind(void* pipeline) {
    Pipeline* p = static_cast<Pipeline*>(pipeline);
    std::unique_lock<std::mutex> held(p->lock);
    for (;;) {
        if (!waitFor(*p, held, [&] { return p->writerDone || p->writtenBytes - p->flushedBytes >= p->flushStep; })) return;
        if (p->writerDone) return;
        const uint64_t written = p->writtenBytes;
        held.unlock();
        const bool flushed = p->out->flushWritten();
        held.lock();
        p->flushedBytes = written;
        noteResult(*p, flushed ? IMG_OK : IMG_FILE_ERROR);
        p->changed.notify_all();
    }
}

// Each band read, converted and written in turn on this thread: for a
// system that gives no threads. No other thread runs then, so it takes
// no lock.
void runSerially(Pipeline& p) {
    Slot& slot = p.slots.of(0);
    int result = IMG_OK;
    for (int32_t band = 0; band < p.plan.bands && result == IMG_OK; ++band) {
        uint32_t written = 0;
        result = readBand(p, slot, band);
        if (result == IMG_OK) result = convertBand(p, slot, band);
        if (result == IMG_OK) result = writeBand(p, slot, band, &written);
    }
    p.failure = result;
}

// Starts the writer in threads[0], then conversion threads after it, as many
// as the plan asks and the system gives; returns how many threads started.
size_t startWriterAndConverters(Pipeline& p, std::vector<WorkerThread>& threads) {
    if (threads.empty() || !threads[0].start(writeAll, &p)) return 0;
    size_t started = 1;
    while (started <= p.plan.threads && threads[started].start(convertAll, &p)) ++started;
    return started;
}

// Starts the writer, the conversion threads and the flushing thread and
// reads on this one. When the system gives no writer or no conversion
// thread, or no memory to hold them, those that started are stopped and
// the picture goes through serially instead. Without a flushing thread the
// commit flushes the whole output. The output's start and end are written
// before and after (writeOutput).
void runPipeline(Pipeline& p) {
    std::vector<WorkerThread> threads;
    try {
        threads.resize(p.plan.threads + 2);  // the writer, the conversion threads, the flusher
    } catch (const std::bad_alloc&) {
        // No thread is started: the picture goes through serially.
    }
    const bool started = startWriterAndConverters(p, threads) >= 2;
    if (started && p.flushStep > 0) threads.back().start(flushBehind, &p);
    if (started) {
        readAll(&p);
    } else {
        std::lock_guard<std::mutex> held(p.lock);
        p.stopping = true;
        p.changed.notify_all();
    }
    for (WorkerThread& thread : threads) thread.join();
    if (!started) runSerially(p);
}

// The pipeline for one conversion of picture, with nothing started and no
// buffer yet.
void setUpPipeline(Pipeline& p, PictureStream& picture, OsFile input, ReplacingFile& out,
                   const Adjustment& adjustment, const StreamSettings& settings, PictureFormat output) {
    p.picture = &picture;
    p.input = input;
    p.adjust = adjustment.on;
    p.out = &out;
    p.flushStep = settings.flushStepBytes;
    p.holdPath = settings.holdPath;
    p.output = output;
    p.reverseRows = (picture.format == PICTURE_PNG) != (output == PICTURE_PNG);
    p.reverseVisit = false;
    const bool png = picture.format == PICTURE_PNG;
    p.width = png ? picture.png.facts.width : static_cast<uint32_t>(picture.layout.width);
    p.height = png ? static_cast<int32_t>(picture.png.facts.height) : picture.layout.height;
    p.sourceRow = png ? picture.png.rowBytes() : 0;
    p.pixelRow = 0;
    p.outChannels = 0;
    p.held = nullptr;
    p.png = nullptr;
    p.rleStarts = nullptr;
    if (picture.format == PICTURE_PNG) setUpPixelSource(&p.pixelSource, picture.png.facts);
    p.rle.start(picture.layout, picture.head, picture.fileSize);
    p.pngNextRow = 0;
    p.pixelCap = settings.pixelCap;
    p.pixelsRead = 0;
    p.nextConversion = 0;
    p.writtenBytes = 0;
    p.flushedBytes = 0;
    p.writerDone = false;
    p.failure = IMG_OK;
    p.stopping = false;
}

// Bytes of a 24-bit BMP row of width pixels, as dibStride gives them.
uint64_t bmpRowBytes(uint64_t width) { return (width * 3 + 3) & ~static_cast<uint64_t>(3); }

// How a PNG input is cut: its rows through the decoder, or for an
// interlaced one the whole picture decoded first, within its bound; as a
// BMP, within the format's 4 GiB.
int shapePng(Pipeline& p, BandShape* shape) {
    const PngFacts& facts = p.picture->png.facts;
    const uint64_t rowBytes = p.picture->png.rowBytes();
    if (facts.width > static_cast<uint32_t>(MAX_STREAM_WIDTH)) return IMG_TOO_WIDE;
    if (facts.interlaced && rowBytes * facts.height > INTERLACED_DECODED_BYTES) return IMG_INTERLACED_TOO_LARGE;
    uint64_t pixelRow = bmpRowBytes(facts.width);
    if (p.output == PICTURE_BMP &&
        bmp::HEADERS_BYTES + pixelRow * facts.height + bmp::TRAILER_BYTES > 0xFFFFFFFFu)
        return IMG_TOO_LARGE_FOR_BMP;
    if (p.output == PICTURE_PNG) {
        p.outChannels = pngOutChannels(facts, p.adjust);
        pixelRow = static_cast<uint64_t>(facts.width) * (p.outChannels > 3 ? p.outChannels : 3);
    }
    p.pixelRow = static_cast<uint32_t>(pixelRow);
    shape->reading = facts.interlaced ? BAND_READ_HELD : BAND_READ_PNG;
    shape->width = static_cast<int32_t>(facts.width);
    shape->height = static_cast<int32_t>(facts.height);
    shape->pixelRow = p.pixelRow;
    shape->sourceRow = facts.interlaced ? 0 : static_cast<uint32_t>(rowBytes);
    return IMG_OK;
}

int shapeFor(Pipeline& p, BandShape* shape) {
    if (pngInput(p)) return shapePng(p, shape);
    *shape = bandShapeOf(layoutOf(p));
    p.pixelRow = layoutOf(p).pixelStride;
    if (p.output == PICTURE_PNG) p.outChannels = 3;
    return IMG_OK;
}

// The largest palette index of a PNG whose PLTE may not hold every index,
// read through the first slot beforehand; -1 when there is none to find.
int findLargestIndex(Pipeline& p, const uint8_t* held, int* largest) {
    const PngFacts& facts = p.picture->png.facts;
    *largest = -1;
    if (facts.colourType != PNG_TYPE_PALETTE || facts.paletteEntries >= (1 << facts.bitDepth)) return IMG_OK;
    const uint32_t width = facts.width;
    if (held) {
        for (uint32_t y = 0; y < facts.height; ++y) {
            const int found = largestIndex(held + static_cast<size_t>(y) * width, width);
            if (found > *largest) *largest = found;
        }
        return IMG_OK;
    }
    Slot& slot = p.slots.of(0);
    for (int32_t band = 0; band < p.plan.bands; ++band) {
        const int read = readPngBand(p, slot, band);
        if (read != IMG_OK) return read;
        for (uint32_t r = 0; r < rowsOf(p, band); ++r) {
            const int found = largestIndex(slot.source + static_cast<size_t>(r) * width, width);
            if (found > *largest) *largest = found;
        }
    }
    return IMG_OK;
}

// An interlaced PNG decoded whole, and read through its end, into a block
// of the caller's to free.
int readHeldPicture(Pipeline& p, uint8_t** held) {
    PngInput& png = p.picture->png;
    *held = allocZeroed(png.rowBytes() * png.facts.height);
    if (!*held) return IMG_NO_MEMORY;
    p.held = *held;
    const int read = png.readImage(*held, png.rowBytes());
    return read == IMG_OK ? png.finish() : read;
}

// Where each RLE8 band starts in the stream, found by decoding it once
// through the first slot, for visiting the bands from the top; into a
// block of the caller's to free.
int noteRle8Starts(Pipeline& p, std::vector<BmpRowDecoder::Rle8Position>* starts) {
    try {
        starts->resize(static_cast<size_t>(p.plan.bands));
    } catch (const std::bad_alloc&) {
        return IMG_NO_MEMORY;
    }
    Slot& slot = p.slots.of(0);
    for (int32_t band = 0; band < p.plan.bands; ++band) {
        (*starts)[static_cast<size_t>(band)] = p.rle.rle;
        int decoded = countRowsRead(p, rowsOf(p, band));
        if (decoded == IMG_OK) decoded = decodeRle8Band(p, slot, firstRowOf(p, band), endRowOf(p, band));
        if (decoded != IMG_OK) return decoded;
    }
    p.rleStarts = starts->data();
    return IMG_OK;
}

// The PNG output of a PNG input: its kind, its palette (which must hold
// every index used; finding them reads the file once more) and the chunks
// it copies ahead of its pixels.
int planPngOutput(Pipeline& p, const uint8_t* held, int level, PngOutputPlan* plan) {
    int largest = -1;
    int result = findLargestIndex(p, held, &largest);
    if (result == IMG_OK && !held && p.pngNextRow > 0) {
        result = p.picture->reopenPng();
        p.pngNextRow = 0;
    }
    if (result != IMG_OK) return result;
    PngInput& png = p.picture->png;
    planPngOfPng(png.facts, p.adjust, p.shiftTable, largest, level, plan);
    const PngChunk* chunks = nullptr;
    const size_t count = png.chunks(&chunks);
    const bool toColour = greyWrittenInColour(png.facts, *plan);
    return keepChunks(chunks, count, PNG_PLACE_BEFORE_PLTE | PNG_PLACE_BEFORE_IDAT, toColour, &plan->before)
               ? IMG_OK
               : IMG_NO_MEMORY;
}

// The output's start, every band, and its end: a BMP's headers and
// trailer, a PNG's chunks before and after the pixels.
int writeOutput(Pipeline& p, const PngOutputPlan& plan) {
    PngOutput png;
    p.png = &png;
    int result = IMG_OK;
    if (p.output == PICTURE_PNG) {
        result = png.begin(p.out, plan.form, plan.before.data(), plan.before.size());
    } else {
        result = writeBmpHeaders(p);
    }
    if (result == IMG_OK) {
        runPipeline(p);
        result = p.failure;
    }
    if (result == IMG_OK && p.output == PICTURE_BMP) result = writeBmpTrailer(p);
    if (result == IMG_OK && p.output == PICTURE_PNG) {
        std::vector<PngChunk> after;
        const PngChunk* chunks = nullptr;
        const size_t count = pngInput(p) ? p.picture->png.chunks(&chunks) : 0;
        // Profiles stand before the pixels: none is left out here.
        result = keepChunks(chunks, count, PNG_PLACE_AFTER_IDAT, false, &after) ? png.finish(after.data(), after.size())
                                                                                 : IMG_NO_MEMORY;
    }
    png.release();
    p.png = nullptr;
    return result;
}

// Commits out after a picture written whole, else abandons it; the result,
// and in partlyWritten whether bytes already went into a device or FIFO.
// A write failure there is "partly written".
int finishOutput(ReplacingFile& out, int result, bool* partlyWritten) {
    if (result != IMG_OK) {
        out.abandon();
        *partlyWritten = out.wroteIntoStream();
        return result == IMG_FILE_ERROR && *partlyWritten ? IMG_PARTLY_WRITTEN : result;
    }
    const int committed = out.commit();
    *partlyWritten = committed != IMG_OK && out.wroteIntoStream();
    return committed;
}

}  // namespace

PictureStream::PictureStream()
    : head{}, fileSize(0), format(PICTURE_BMP), layout(), outputPartlyWritten(false), input{0}, inputOpen(false) {}

namespace {

const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A file is taken for a PNG by the first four bytes of the signature, or
// all it holds of them: libpng then names what is wrong with the rest.
bool isPng(const uint8_t* head, uint32_t size) {
    const uint32_t compared = size < 4 ? size : 4;
    return size > 0 && memcmp(head, PNG_SIGNATURE, compared) == 0;
}

// The width a PNG's IHDR names, where it stands first as it must.
uint32_t ihdrWidth(const uint8_t* head) {
    return static_cast<uint32_t>(head[16]) << 24 | static_cast<uint32_t>(head[17]) << 16 |
           static_cast<uint32_t>(head[18]) << 8 | head[19];
}

// The widest rows are the batch tool's; the tallest pictures are what the
// outputs' formats hold (signed 32-bit heights).
PngLimits pngLimits() {
    PngLimits limits = {};
    limits.maxWidth = static_cast<uint32_t>(MAX_STREAM_WIDTH);
    limits.maxHeight = 0x7FFFFFFFu;
    limits.chunkBytes = KEPT_CHUNK_BYTES;
    // libpng keeps two fewer chunks than its cache limit says.
    limits.chunks = KEPT_CHUNK_COUNT + 2;
    limits.keptBytes = KEPT_CHUNK_BYTES;
    return limits;
}

}  // namespace

int PictureStream::reopenPng() { return png.open(input, fileSize, pngLimits()); }

int PictureStream::open(const char* path) {
    release();
    format = PICTURE_BMP;
    uint64_t size = 0;
    switch (openForRead(path, &input, &size)) {
    case OPEN_DONE: break;
    case OPEN_NOT_REGULAR: return IMG_NOT_REGULAR_FILE;
    default: return IMG_FILE_ERROR;
    }
    inputOpen = true;
    if (size > 0xFFFFFFFFu) return IMG_DAMAGED;
    fileSize = static_cast<uint32_t>(size);
    const uint32_t wanted = fileSize < bmp::LAYOUT_BYTES ? fileSize : bmp::LAYOUT_BYTES;
    memset(head, 0, sizeof head);
    const int read = readResultCode(readFile(input, head, wanted));
    if (read != IMG_OK) {
        memset(head, 0, sizeof head);
        return read;
    }
    if (!isPng(head, fileSize)) return readBmpLayout(head, fileSize, &layout);
    format = PICTURE_PNG;
    // A width the format allows but the tool does not is said in the tool's
    // words, as for a BMP, before libpng says it in its own.
    const uint32_t width = ihdrWidth(head);
    if (memcmp(head + 12, "IHDR", 4) == 0 && width > static_cast<uint32_t>(MAX_STREAM_WIDTH) && width <= 0x7FFFFFFFu) {
        png.facts.width = width;
        return IMG_TOO_WIDE;
    }
    return reopenPng();
}

int PictureStream::convert(const char* outputPath, const WriteRules& rules, const Adjustment& adjustment,
                           const StreamSettings& settings, const OutputChoice& choice) {
    outputPartlyWritten = false;
    Pipeline p;
    ReplacingFile out;
    setUpPipeline(p, *this, input, out, adjustment, settings, choice.format);
    BandShape shape;
    int result = shapeFor(p, &shape);
    if (result == IMG_OK) result = planBands(shape, settings, &p.plan);
    if (result != IMG_OK) return result;
    if (p.adjust)
        p.shiftTable.setUp(makeHsvShift(adjustment.hue, adjustment.saturation, adjustment.value),
                           static_cast<uint64_t>(widthOf(p)) * static_cast<uint64_t>(heightOf(p)));
    uint8_t* held = nullptr;
    std::vector<BmpRowDecoder::Rle8Position> rleStarts;
    PngOutputPlan plan;
    result = p.slots.allocate(p.plan) ? IMG_OK : IMG_NO_MEMORY;
    // What must be read before the output begins: damage found there
    // leaves no output at all.
    if (result == IMG_OK && p.plan.reading == BAND_READ_HELD) result = readHeldPicture(p, &held);
    if (result == IMG_OK && format == PICTURE_PNG && choice.format == PICTURE_PNG)
        result = planPngOutput(p, held, choice.pngLevel, &plan);
    if (result == IMG_OK && format == PICTURE_BMP && choice.format == PICTURE_PNG)
        planPngOfBmp(widthOf(p), static_cast<uint32_t>(heightOf(p)), choice.pngLevel, &plan);
    if (result == IMG_OK) result = out.begin(outputPath, rules);
    if (result == IMG_OK) {
        // Bands go from the input's far end where the input can be read
        // anywhere, or the output cannot be written anywhere.
        p.reverseVisit = p.reverseRows && !(p.plan.reading == BAND_READ_PNG && !out.isStream());
        if (p.reverseVisit && p.plan.reading == BAND_READ_RLE8) result = noteRle8Starts(p, &rleStarts);
    }
    if (result == IMG_OK) result = writeOutput(p, plan);
    // The one release of the buffers, on every path once planned.
    p.shiftTable.release();
    p.slots.release();
    freeBlock(held);
    return finishOutput(out, result, &outputPartlyWritten);
}

void PictureStream::release() {
    png.release();
    if (inputOpen) closeFile(input);
    inputOpen = false;
}

#include "cli/picture_stream.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "cli/band_plan.h"
#include "cli/band_slots.h"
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

namespace {

// One picture's way through the reader (this thread), the conversion
// threads, the writer and the flusher.
struct Pipeline {
    // Set before the threads start and only read while they run, so read
    // without the lock; the threads are joined before anything here changes.
    const PictureStream* picture;
    OsFile input;             // read at offsets, from any thread
    BandPlan plan;
    bool adjust;
    RgbShiftTable shiftTable; // set up while adjust is on
    ReplacingFile* out;       // written by the writer alone, flushed by the flusher
    uint32_t flushStep;       // 0: the output is flushed only when committed
    const char* holdPath;     // null, or where the writer holds after the first band
    BandSlots slots;          // allocated before, released after; what a slot holds is below

    // The reader's own: only the thread that reads uses them.
    BmpRowDecoder rle;        // BAND_READ_RLE8: where the stream stands
                              // (slots.chunk holds its bytes at hand)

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
uint32_t pixelStride(const Pipeline& p) { return layoutOf(p).pixelStride; }
int32_t firstRowOf(const Pipeline& p, int32_t band) { return band * p.plan.bandRows; }
int32_t endRowOf(const Pipeline& p, int32_t band) {
    const int32_t end = firstRowOf(p, band) + p.plan.bandRows;
    return end < layoutOf(p).height ? end : layoutOf(p).height;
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
        const BmpRowsResult result = p.rle.decodeRows(first, end, slot.pixels, pixelStride(p));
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

int readBand(Pipeline& p, Slot& slot, int32_t band) {
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    switch (p.plan.reading) {
    case BAND_READ_DIRECT:
        // The file's rows are the band's 24-bit rows.
        return readZeroPadded(p.input, bmpRowsRange(layoutOf(p), p.picture->fileSize, first, end), slot.pixels,
                              static_cast<uint32_t>(end - first) * pixelStride(p));
    case BAND_READ_ROWS: return readSourceRows(p, slot, first, end);
    case BAND_READ_RLE8: return decodeRle8Band(p, slot, first, end);
    }
    return IMG_DAMAGED;
}

// The band's 24-bit rows (unless the reading made them) and the adjustment
// of each of their pixels, row padding untouched.
int convertBand(Pipeline& p, Slot& slot, int32_t band) {
    const int32_t first = firstRowOf(p, band), end = endRowOf(p, band);
    const uint32_t stride = pixelStride(p);
    if (p.plan.reading == BAND_READ_ROWS) {
        BmpRowDecoder rows = bandDecoder(p, slot);
        if (rows.decodeRows(first, end, slot.pixels, stride) != BMP_ROWS_DONE) return IMG_DAMAGED;
    }
    if (p.adjust) {
        const uint32_t width = static_cast<uint32_t>(layoutOf(p).width);
        for (int32_t r = 0; r < end - first; ++r)
            shiftRgbRow(slot.pixels + static_cast<size_t>(r) * stride, width, p.shiftTable);
    }
    return IMG_OK;
}

uint32_t bandBytes(const Pipeline& p, int32_t band) {
    return static_cast<uint32_t>(endRowOf(p, band) - firstRowOf(p, band)) * pixelStride(p);
}

int writeBand(Pipeline& p, const Slot& slot, int32_t band) {
    if (!p.out->write(slot.pixels, bandBytes(p, band))) return IMG_FILE_ERROR;
    if (band == 0 && p.holdPath) holdWhileMarked(p.holdPath);
    return IMG_OK;
}

int writeHeaders(Pipeline& p) {
    uint8_t header[bmp::HEADERS_BYTES] = {};
    fillBmpHeaders(header, layoutOf(p).width, layoutOf(p).height);
    return p.out->write(header, sizeof header) ? IMG_OK : IMG_FILE_ERROR;
}

int writeTrailer(Pipeline& p) {
    const uint8_t trailer[bmp::TRAILER_BYTES] = {};
    return p.out->write(trailer, sizeof trailer) ? IMG_OK : IMG_FILE_ERROR;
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

void readAll(Pipeline* p) {
    for (int32_t band = 0; band < p->plan.bands; ++band) {
        Slot& slot = p->slots.of(band);
        {
            std::unique_lock<std::mutex> held(p->lock);
            if (!waitFor(*p, held, [&] { return slot.state == SLOT_FREE; })) return;
            slot.band = band;
        }
        const int result = readBand(*p, slot, band);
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
        result = writeBand(*p, slot, band);
        finishStep(*p, slot, result, SLOT_FREE, bandBytes(*p, band));
    }
    if (result == IMG_OK) result = writeTrailer(*p);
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
        result = readBand(p, slot, band);
        if (result == IMG_OK) result = convertBand(p, slot, band);
        if (result == IMG_OK) result = writeBand(p, slot, band);
    }
    if (result == IMG_OK) result = writeTrailer(p);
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

// Writes the headers, then starts the writer, the conversion threads and
// the flushing thread and reads on this one. When the system gives no
// writer or no conversion thread, or no memory to hold them, those that
// started are stopped and the picture goes through serially instead.
// Without a flushing thread the commit flushes the whole output.
void runPipeline(Pipeline& p) {
    p.failure = writeHeaders(p);
    if (p.failure != IMG_OK) return;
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
void setUpPipeline(Pipeline& p, const PictureStream& picture, OsFile input, ReplacingFile& out,
                   const Adjustment& adjustment, const StreamSettings& settings) {
    p.picture = &picture;
    p.input = input;
    p.adjust = adjustment.on;
    p.out = &out;
    p.flushStep = settings.flushStepBytes;
    p.holdPath = settings.holdPath;
    p.rle.start(picture.layout, picture.head, picture.fileSize);
    p.nextConversion = 0;
    p.writtenBytes = 0;
    p.flushedBytes = 0;
    p.writerDone = false;
    p.failure = IMG_OK;
    p.stopping = false;
}

// Converts the picture into out, already begun: sets up the shift table,
// then runs the pipeline. IMG_OK, or the first failure.
int runAdjusted(Pipeline& p, const Adjustment& adjustment) {
    if (p.adjust) {
        const BmpLayout& layout = layoutOf(p);
        p.shiftTable.setUp(makeHsvShift(adjustment.hue, adjustment.saturation, adjustment.value),
                           static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height));
    }
    runPipeline(p);
    return p.failure;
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
    : head{}, fileSize(0), layout(), outputPartlyWritten(false), input{0}, inputOpen(false) {}

int PictureStream::open(const char* path) {
    release();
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
    return readBmpLayout(head, fileSize, &layout);
}

int PictureStream::convert(const char* outputPath, const WriteRules& rules, const Adjustment& adjustment,
                           const StreamSettings& settings) {
    outputPartlyWritten = false;
    Pipeline p;
    const int planned = planBands(layout, settings, &p.plan);
    if (planned != IMG_OK) return planned;
    ReplacingFile out;
    setUpPipeline(p, *this, input, out, adjustment, settings);
    int result = p.slots.allocate(p.plan) ? out.begin(outputPath, rules) : IMG_NO_MEMORY;
    if (result == IMG_OK) result = runAdjusted(p, adjustment);
    // The one release of the buffers, on every path once planned.
    p.shiftTable.release();
    p.slots.release();
    return finishOutput(out, result, &outputPartlyWritten);
}

void PictureStream::release() {
    if (inputOpen) closeFile(input);
    inputOpen = false;
}

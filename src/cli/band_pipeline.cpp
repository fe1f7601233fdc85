#include "cli/band_pipeline.h"

#include <new>
#include <vector>

#include "cli/worker_thread.h"
#include "common/result_codes.h"

namespace {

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

// Under the lock: whether the reader may put another band into a free
// slot. A PNG output's band in pieces stays until the band after it took
// its last row and the end of its data.
bool reusable(const Pipeline& p, const Slot& slot) {
    if (slot.state != SLOT_FREE) return false;
    return !p.pieces || slot.band < 0 || slot.tailTaken || slot.band == p.plan.bands - 1;
}

void readAll(Pipeline* p) {
    for (int32_t band = 0; band < p->plan.bands; ++band) {
        Slot& slot = p->slots.of(band);
        {
            std::unique_lock<std::mutex> held(p->lock);
            if (!waitFor(*p, held, [&] { return reusable(*p, slot); })) return;
            slot.band = band;
            slot.stage = PIECES_CONVERTING;
            slot.tailTaken = false;
        }
        const int result = readBand(*p, slot, band);
        if (result == IMG_WORK_CAPPED) waitUntilAllWritten(*p);
        finishStep(*p, slot, result, SLOT_READ);
    }
}

// Under the lock: a band in pieces has come to stage.
void markStage(Pipeline& p, Slot& slot, PieceStage stage) {
    std::lock_guard<std::mutex> held(p.lock);
    slot.stage = stage;
    p.changed.notify_all();
}

// Waits until the band visited before visit has come to stage: IMG_OK, or
// the failure that stops the pipeline. That band was read before this
// one, and its slot holds it until this one took what it needs.
int waitForBandBefore(Pipeline& p, int32_t visit, PieceStage stage) {
    const Slot& before = p.slots.of(visit - 1);
    std::unique_lock<std::mutex> held(p.lock);
    return waitFor(p, held, [&] { return before.band == visit - 1 && before.stage >= stage; }) ? IMG_OK : p.failure;
}

// A converted band's rows filtered and compressed in pieces beside the
// other threads: its first row is filtered against the last of the band
// before, its first piece primed with the end of that band's data, each
// taken as soon as it is there.
int filterAndCompress(Pipeline& p, Slot& slot, int32_t visit, PngPieceDeflater& deflater) {
    markStage(p, slot, PIECES_ROWS_FINAL);
    Slot* before = visit > 0 ? &p.slots.of(visit - 1) : nullptr;
    if (before) {
        const int waited = waitForBandBefore(p, visit, PIECES_ROWS_FINAL);
        if (waited != IMG_OK) return waited;
        takeRowBefore(p, *before, visit - 1, slot);
    }
    const int filtered = filterBand(p, slot, visit);
    markStage(p, slot, PIECES_FILTERED);
    if (filtered != IMG_OK) return filtered;
    if (before) {
        const int waited = waitForBandBefore(p, visit, PIECES_FILTERED);
        if (waited != IMG_OK) return waited;
        takeDictionary(p, *before, visit - 1, slot);
        std::lock_guard<std::mutex> held(p.lock);
        before->tailTaken = true;
        p.changed.notify_all();
    }
    return compressBand(p, slot, visit, deflater);
}

// This conversion thread's deflate stream, for a PNG output in pieces.
PngPieceDeflater* takeDeflater(Pipeline& p) {
    if (!p.pieces) return nullptr;
    std::lock_guard<std::mutex> held(p.lock);
    return &p.deflaters[p.deflatersTaken++];
}

void convertAll(void* pipeline) {
    Pipeline* p = static_cast<Pipeline*>(pipeline);
    PngPieceDeflater* deflater = takeDeflater(*p);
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
        int result = convertBand(*p, slot, band);
        if (result == IMG_OK && deflater) result = filterAndCompress(*p, slot, band, *deflater);
        finishStep(*p, slot, result, SLOT_CONVERTED);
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
        if (result == IMG_OK && p.pieces) result = filterBand(p, slot, band);
        if (result == IMG_OK && p.pieces) result = compressBand(p, slot, band, p.deflaters[0]);
        if (result == IMG_OK) result = writeBand(p, slot, band, &written);
        // The next band goes into this slot: it takes what it needs of this one first.
        if (result == IMG_OK && p.pieces) {
            takeRowBefore(p, slot, band, slot);
            takeDictionary(p, slot, band, slot);
        }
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
}  // namespace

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


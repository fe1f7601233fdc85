#include "cli/band_plan.h"

#include "common/result_codes.h"
#include "png/idat_stream.h"
#include "png/png_pieces.h"

namespace {

// Bands below this size cost more in hand-overs than they give in overlap.
const uint32_t SMALL_BAND_BYTES = 256u << 10;
// Bands per conversion thread, so that threads that finish early find more,
// and bands of a picture at least, so that the disk is writing the first
// ones while the last are made.
const int32_t BANDS_PER_THREAD = 8;
const int32_t LEAST_BANDS = 32;

BandReading readingFor(const BmpLayout& layout) {
    if (layout.encoding == BMP_RLE8) return BAND_READ_RLE8;
    if (layout.encoding == BMP_RGB24 && !layout.topDown) return BAND_READ_DIRECT;
    return BAND_READ_ROWS;
}

int32_t ceilDiv(int64_t a, int64_t b) { return static_cast<int32_t>((a + b - 1) / b); }

uint32_t chunkBytesFor(BandReading reading, uint32_t asked) {
    if (reading != BAND_READ_RLE8) return 0;
    if (asked == 0) return RLE8_CHUNK_BYTES;
    return asked > RLE8_LEAST_CHUNK_BYTES ? asked : RLE8_LEAST_CHUNK_BYTES;
}

// Bands in flight for threads conversion threads.
unsigned slotsFor(unsigned threads) { return 2 * threads + 2; }

// The threads asked for (at least one), fewer where the slots they need
// would not each hold one row of the picture: wide rows get fewer bands in
// flight. rowsInMemory holds the slots of one thread at least.
unsigned threadsWithinMemory(unsigned asked, uint64_t rowsInMemory) {
    const uint64_t fitting = (rowsInMemory - 2) / 2;
    const unsigned threads = asked > 0 ? asked : 1;
    return threads < fitting ? threads : static_cast<unsigned>(fitting);
}

}  // namespace

BandShape bandShapeOf(const BmpLayout& layout) {
    const BandReading reading = readingFor(layout);
    return {reading, layout.width, layout.height, layout.pixelStride,
            reading == BAND_READ_ROWS ? layout.sourceStride : 0};
}

int planBands(const BmpLayout& layout, const StreamSettings& settings, BandPlan* out) {
    return planBands(bandShapeOf(layout), settings, out);
}

uint64_t slotBytes(const BandShape& shape, uint64_t rows) {
    uint64_t bytes = rows * (static_cast<uint64_t>(shape.pixelRow) + shape.sourceRow);
    if (shape.pieceRows == 0) return bytes;
    const uint64_t pieces = (rows + shape.pieceRows - 1) / shape.pieceRows;
    const uint64_t pieceBytes = static_cast<uint64_t>(shape.pieceRows) * shape.filteredRow;
    bytes += rows * shape.filteredRow;
    bytes += pieces * (pngPieceBound(static_cast<uint32_t>(pieceBytes)) + 2 * sizeof(uint32_t));
    return bytes + shape.filteredRow + PNG_DICTIONARY_BYTES;
}

uint64_t pieceWorkBytes(const BandShape& shape, unsigned threads) {
    if (shape.pieceRows == 0) return 0;
    return static_cast<uint64_t>(threads) * PNG_DEFLATER_BYTES + IDAT_CHUNK_BYTES;
}

namespace {

// Rows a band holds at least: one, or one piece.
uint64_t leastRows(const BandShape& shape) { return shape.pieceRows > 0 ? shape.pieceRows : 1; }

bool fits(const BandShape& shape, uint64_t memory, unsigned threads, uint64_t rows) {
    return slotsFor(threads) * slotBytes(shape, rows) + pieceWorkBytes(shape, threads) <= memory;
}

// The most rows a band may hold with threads' slots in memory: by division,
// then for pieces down a piece at a time to what fits, as the bounds of
// compressed pieces come in whole pieces.
int64_t fittingRows(const BandShape& shape, uint64_t memory, unsigned threads) {
    const uint64_t perRow = static_cast<uint64_t>(shape.pixelRow) + shape.sourceRow + 2 * shape.filteredRow;
    const uint64_t work = pieceWorkBytes(shape, threads);
    uint64_t rows = memory > work ? (memory - work) / slotsFor(threads) / perRow : 0;
    if (shape.pieceRows == 0) return static_cast<int64_t>(rows);
    if (rows < shape.pieceRows) return shape.pieceRows;  // fits: the threads were chosen so
    rows -= rows % shape.pieceRows;
    while (rows > shape.pieceRows && !fits(shape, memory, threads, rows)) rows -= shape.pieceRows;
    return static_cast<int64_t>(rows);
}

// A band's rows rounded to whole pieces, down (at least one piece) or up.
int64_t wholePiecesDown(const BandShape& shape, int64_t rows) {
    if (shape.pieceRows == 0) return rows;
    const int64_t piece = shape.pieceRows;
    return rows < piece ? piece : rows - rows % piece;
}
int64_t wholePiecesUp(const BandShape& shape, int64_t rows) {
    if (shape.pieceRows == 0) return rows;
    const int64_t piece = shape.pieceRows;
    return (rows + piece - 1) / piece * piece;
}

}  // namespace

int planBands(const BandShape& shape, const StreamSettings& settings, BandPlan* out) {
    if (shape.width > MAX_STREAM_WIDTH) return IMG_TOO_WIDE;
    BandPlan plan = {};
    plan.reading = shape.reading;
    plan.chunkBytes = chunkBytesFor(plan.reading, settings.rle8ChunkBytes);
    const uint64_t pixelRow = shape.pixelRow;
    const uint64_t sourceRow = shape.sourceRow;
    const uint64_t bandMemory = settings.memoryBytes > plan.chunkBytes ? settings.memoryBytes - plan.chunkBytes : 0;
    const uint64_t rowsInMemory = bandMemory / (pixelRow + sourceRow);
    if (rowsInMemory < slotsFor(1) || !fits(shape, bandMemory, 1, leastRows(shape))) return IMG_TOO_WIDE;
    unsigned threads = threadsWithinMemory(settings.threads, rowsInMemory);
    while (threads > 1 && !fits(shape, bandMemory, threads, leastRows(shape))) --threads;

    const int64_t spread = static_cast<int64_t>(threads) * BANDS_PER_THREAD;
    int64_t rows = ceilDiv(shape.height, spread > LEAST_BANDS ? spread : LEAST_BANDS);
    const int64_t smallest = ceilDiv(SMALL_BAND_BYTES, static_cast<int64_t>(pixelRow));
    if (rows < smallest) rows = smallest;
    rows = wholePiecesUp(shape, rows);
    const int64_t fitting = fittingRows(shape, bandMemory, threads);
    if (rows > fitting) rows = fitting;
    if (settings.maxBandRows > 0 && rows > settings.maxBandRows) rows = wholePiecesDown(shape, settings.maxBandRows);
    if (settings.pngPieceBytes > 0 && shape.pieceRows > 0 && rows > 3 * static_cast<int64_t>(shape.pieceRows))
        rows = 3 * static_cast<int64_t>(shape.pieceRows);
    if (rows > shape.height) rows = shape.height;
    if (rows < 1) rows = 1;

    plan.bandRows = static_cast<int32_t>(rows);
    plan.bands = ceilDiv(shape.height, rows);
    plan.threads = threads < static_cast<unsigned>(plan.bands) ? threads : static_cast<unsigned>(plan.bands);
    plan.slots = slotsFor(plan.threads);
    plan.sourceBytes = static_cast<uint32_t>(sourceRow * static_cast<uint64_t>(rows));
    plan.pixelBytes = static_cast<uint32_t>(pixelRow * static_cast<uint64_t>(rows));
    if (shape.pieceRows > 0) {
        plan.pieceRows = shape.pieceRows;
        plan.filteredRow = shape.filteredRow;
        plan.bandPieces = static_cast<uint32_t>(ceilDiv(rows, shape.pieceRows));
        plan.filteredBytes = static_cast<uint32_t>(static_cast<uint64_t>(shape.filteredRow) * rows);
        const uint64_t pieceBytes = static_cast<uint64_t>(shape.pieceRows) * shape.filteredRow;
        plan.compressedBytes = plan.bandPieces * pngPieceBound(static_cast<uint32_t>(pieceBytes));
    }
    *out = plan;
    return IMG_OK;
}

#include "cli/picture_stream.h"

#include <cstring>
#include <new>
#include <vector>

#include <zlib.h>

#include "cli/band_pipeline.h"
#include "cli/kept_palette.h"
#include "cli/png_output_plan.h"
#include "colour/hsv_shift.h"
#include "common/read_result_code.h"
#include "common/replacing_file.h"
#include "common/result_codes.h"
#include "image/bmp_writer.h"
#include "image/indexed_bmp.h"
#include "png/png_output.h"
#include "png/png_pieces.h"
#include "png/png_pixels.h"

namespace {

// The pipeline for one conversion of picture, with nothing started and no
// buffer yet.
void setUpPipeline(Pipeline& p, PictureStream& picture, OsFile input, ReplacingFile& out,
                   const Adjustment& adjustment, const PixelSelection& selection, const StreamSettings& settings,
                   const OutputChoice& choice) {
    const PictureFormat output = choice.format;
    p.picture = &picture;
    p.input = input;
    p.adjust = adjustment.on;
    p.selective = adjustment.on && !selectsEveryPixel(selection);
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
    p.indexed = choice.keepPalette && !png && picture.layout.bits == 8;
    p.palette.entries = 0;
    p.indexedSize = {};
    p.pixelStart = bmp::HEADERS_BYTES;
    p.outChannels = 0;
    p.held = nullptr;
    p.png = nullptr;
    p.rleStarts = nullptr;
    p.cutShift = 0;
    p.pieces = false;
    p.rowKind = {};
    p.rowSamples = 0;
    p.filterRule = {};
    p.pngLevel = choice.pngLevel;
    p.pngStrategy = Z_DEFAULT_STRATEGY;
    p.deflaters = nullptr;
    p.deflatersTaken = 0;
    p.idat = nullptr;
    if (picture.format == PICTURE_PNG) setUpPixelSource(&p.pixelSource, picture.png.facts);
    p.rle.start(picture.layout, picture.head, picture.fileSize, p.indexed ? BMP_PIXELS_INDICES : BMP_PIXELS_BGR);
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

// A BMP's rows of work are 24-bit ones, or written indexed its file rows'
// width of indices (an 8-bit file's stride: dibStride(width, 8)), a byte a
// sample of a PNG's.
int shapeFor(Pipeline& p, BandShape* shape) {
    if (pngInput(p)) return shapePng(p, shape);
    *shape = bandShapeOf(layoutOf(p));
    p.pixelRow = p.indexed ? layoutOf(p).sourceStride : layoutOf(p).pixelStride;
    shape->pixelRow = p.pixelRow;
    if (p.output == PICTURE_PNG) p.outChannels = p.indexed ? 1 : 3;
    return IMG_OK;
}

// A PNG output of PNG_LEAST_PIECES pieces or more is filtered
// and compressed by the conversion threads (band_pieces.cpp): its shape
// then says the pieces' rows, and p how its rows are filtered. Smaller
// ones keep libpng's own writer.
void choosePieces(Pipeline& p, const StreamSettings& settings, BandShape* shape) {
    const PngRowKind kind = pngInput(p) ? pngRowKindOfPng(p.picture->png.facts, p.adjust) : pngRowKindOfBmp(p.indexed);
    const uint64_t samples = static_cast<uint64_t>(widthOf(p)) * kind.channels;
    const uint64_t filteredRow = 1 + (samples * static_cast<uint64_t>(kind.bitDepth) + 7) / 8;
    const uint64_t pieceBytes = settings.pngPieceBytes ? settings.pngPieceBytes : PNG_PIECE_BYTES;
    const uint64_t pieceRows = pieceBytes > filteredRow ? pieceBytes / filteredRow : 1;
    const uint64_t pieces = (static_cast<uint64_t>(heightOf(p)) + pieceRows - 1) / pieceRows;
    if (pieces < PNG_LEAST_PIECES) return;
    shape->pieceRows = static_cast<uint32_t>(pieceRows);
    shape->filteredRow = static_cast<uint32_t>(filteredRow);
    p.rowKind = kind;
    p.rowSamples = static_cast<uint32_t>(samples);
    p.filterRule = pngFilterRuleFor(widthOf(p), static_cast<uint32_t>(heightOf(p)), kind.bitDepth, kind.colourType);
    // libpng compresses filtered rows with Z_FILTERED, unfiltered ones with the default.
    p.pngStrategy = p.filterRule.filters != PNG_ROW_FILTER_NONE ? Z_FILTERED : Z_DEFAULT_STRATEGY;
}

// The cut into bands; a PNG output whose pieces do not fit the memory
// bound on one thread (rows of about half a million pixels) is left to libpng, so
// that the choice never depends on the threads.
int planCut(Pipeline& p, const StreamSettings& settings, BandShape& shape) {
    if (p.output == PICTURE_PNG) choosePieces(p, settings, &shape);
    int result = planBands(shape, settings, &p.plan);
    if (result == IMG_TOO_WIDE && shape.pieceRows > 0) {
        shape.pieceRows = 0;
        shape.filteredRow = 0;
        result = planBands(shape, settings, &p.plan);
    }
    if (result != IMG_OK) return result;
    p.pieces = p.plan.pieceRows > 0;
    // A BMP's bands are visited from its top for a PNG output: cut from
    // there, they start at whole pieces.
    if (p.pieces && !pngInput(p)) p.cutShift = p.plan.bands * p.plan.bandRows - heightOf(p);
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
// of the caller's to free. Its size passed shapePng's check against
// INTERLACED_DECODED_BYTES.
int readHeldPicture(Pipeline& p, uint8_t** held) {
    PngInput& png = p.picture->png;
    *held = allocZeroed(static_cast<uint32_t>(static_cast<uint64_t>(png.rowBytes()) * png.facts.height));
    if (!*held) return IMG_NO_MEMORY;
    p.held = *held;
    const int read = png.readImage(*held, png.rowBytes());
    return read == IMG_OK ? png.finish() : read;
}

// What a BMP's pixels must tell before its output begins, found in one
// reading of them, band by band in the file's order through the first
// slot: where each RLE8 band starts in the stream, for visiting the bands
// from the top (noteStarts: into the caller's starts, which the pipeline
// then points to), and the largest index the pixels of an indexed output
// use (findLargest; else -1). A stream read only for the index starts
// again for the pipeline.
int readAhead(Pipeline& p, bool noteStarts, bool findLargest, std::vector<BmpRowDecoder::Rle8Position>* starts,
              int* largest) {
    *largest = -1;
    if (!noteStarts && !findLargest) return IMG_OK;
    try {
        if (noteStarts) starts->resize(static_cast<size_t>(p.plan.bands));
    } catch (const std::bad_alloc&) {
        return IMG_NO_MEMORY;
    }
    Slot& slot = p.slots.of(0);
    for (int32_t band = 0; band < p.plan.bands; ++band) {
        if (noteStarts) (*starts)[static_cast<size_t>(band)] = p.rle.rle;
        // The pipeline's own steps, visiting the bands in the file's order yet.
        int read = readBand(p, slot, band);
        if (read == IMG_OK && p.plan.reading == BAND_READ_ROWS) read = convertBand(p, slot, band);
        if (read != IMG_OK) return read;
        for (uint32_t r = 0; findLargest && r < rowsOf(p, band); ++r) {
            const int found = largestIndex(slot.pixels + static_cast<size_t>(r) * p.pixelRow, widthOf(p));
            if (found > *largest) *largest = found;
        }
    }
    if (noteStarts)
        p.rleStarts = starts->data();
    else if (p.plan.reading == BAND_READ_RLE8)
        p.rle.start(layoutOf(p), p.picture->head, p.picture->fileSize, BMP_PIXELS_INDICES);
    return IMG_OK;
}

// An indexed output's colour table, converted as every pixel would be,
// and its sizes: a BMP's places of its parts within the format's 4 GiB,
// or a palette PNG's plan. IMG_DAMAGED when the file holds no entry at
// all, which every pixel would then name.
int planIndexedOutput(Pipeline& p, int largest, int level, PngOutputPlan* plan) {
    keepPalette(layoutOf(p), p.picture->head, largest, &p.palette);
    if (p.palette.entries == 0) return IMG_DAMAGED;
    adjustPixels(p, p.palette.bgr, p.palette.entries);
    if (p.output == PICTURE_PNG) {
        planPngOfIndexed(widthOf(p), static_cast<uint32_t>(heightOf(p)), p.palette.bgr, p.palette.entries, level, plan);
        return IMG_OK;
    }
    if (!indexedBmpSize(static_cast<int32_t>(widthOf(p)), heightOf(p), p.palette.entries, &p.indexedSize))
        return IMG_TOO_LARGE_FOR_BMP;
    p.pixelStart = p.indexedSize.pixelOffset;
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
    planPngOfPng(png.facts, p, largest, level, plan);
    const PngChunk* chunks = nullptr;
    const size_t count = png.chunks(&chunks);
    const bool toColour = greyWrittenInColour(png.facts, *plan);
    return keepChunks(chunks, count, PNG_PLACE_BEFORE_PLTE | PNG_PLACE_BEFORE_IDAT, toColour, &plan->before)
               ? IMG_OK
               : IMG_NO_MEMORY;
}

// One deflate stream for each conversion thread of a PNG output in
// pieces, into the caller's deflaters to release; IMG_OK or IMG_NO_MEMORY.
int setUpDeflaters(Pipeline& p, std::vector<PngPieceDeflater>& deflaters) {
    try {
        deflaters = std::vector<PngPieceDeflater>(p.plan.threads);
    } catch (const std::bad_alloc&) {
        return IMG_NO_MEMORY;
    }
    for (PngPieceDeflater& deflater : deflaters) {
        const int made = deflater.setUp(p.pngLevel, p.pngStrategy);
        if (made != IMG_OK) return made;
    }
    p.deflaters = deflaters.data();
    return IMG_OK;
}

// A PNG output's start: the chunks before the pixels, and for one in
// pieces the zlib stream's start and the threads' deflate streams.
int beginPng(Pipeline& p, const PngOutputPlan& plan, PngOutput& png, IdatStream& idat,
             std::vector<PngPieceDeflater>& deflaters) {
    int result = png.begin(p.out, plan.form, plan.before.data(), plan.before.size());
    if (result != IMG_OK || !p.pieces) return result;
    result = setUpDeflaters(p, deflaters);
    if (result == IMG_OK) result = idat.begin(&png, p.pngLevel, p.pngStrategy);
    p.idat = &idat;
    return result;
}

// A PNG output's end: the end of the zlib stream for one in pieces, the
// chunks that stood after the input's pixels, and IEND.
int finishPng(Pipeline& p, PngOutput& png) {
    std::vector<PngChunk> after;
    const PngChunk* chunks = nullptr;
    const size_t count = pngInput(p) ? p.picture->png.chunks(&chunks) : 0;
    // Profiles stand before the pixels: none is left out here.
    if (!keepChunks(chunks, count, PNG_PLACE_AFTER_IDAT, false, &after)) return IMG_NO_MEMORY;
    if (!p.pieces) return png.finish(after.data(), after.size());
    const int finished = p.idat->finish();
    return finished == IMG_OK ? png.finishAfterIdat(after.data(), after.size()) : finished;
}

// The output's start, every band, and its end: a BMP's headers and
// trailer, a PNG's chunks before and after the pixels.
int writeOutput(Pipeline& p, const PngOutputPlan& plan) {
    PngOutput png;
    IdatStream idat;
    std::vector<PngPieceDeflater> deflaters;
    p.png = &png;
    int result = p.output == PICTURE_PNG ? beginPng(p, plan, png, idat, deflaters) : writeBmpHeaders(p);
    if (result == IMG_OK) {
        runPipeline(p);
        result = p.failure;
    }
    if (result == IMG_OK) result = p.output == PICTURE_PNG ? finishPng(p, png) : writeBmpTrailer(p);
    for (PngPieceDeflater& deflater : deflaters) deflater.release();
    idat.release();
    png.release();
    p.png = nullptr;
    p.idat = nullptr;
    p.deflaters = nullptr;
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
                           const StreamSettings& settings, const OutputChoice& choice,
                           const PixelSelection& selection) {
    outputPartlyWritten = false;
    Pipeline p;
    ReplacingFile out;
    setUpPipeline(p, *this, input, out, adjustment, selection, settings, choice);
    BandShape shape;
    int result = shapeFor(p, &shape);
    if (result == IMG_OK) result = planCut(p, settings, shape);
    if (result != IMG_OK) return result;
    // An indexed output adjusts its colour table alone.
    const uint64_t adjustedPixels =
        p.indexed ? INDEXED_MOST_ENTRIES : static_cast<uint64_t>(widthOf(p)) * static_cast<uint64_t>(heightOf(p));
    if (p.adjust)
        p.shiftTable.setUp(makeHsvShift(adjustment.hue, adjustment.saturation, adjustment.value), adjustedPixels);
    if (p.selective) p.selection.setUp(selection);
    uint8_t* held = nullptr;
    std::vector<BmpRowDecoder::Rle8Position> rleStarts;
    PngOutputPlan plan;
    result = p.slots.allocate(p.plan) ? IMG_OK : IMG_NO_MEMORY;
    // What must be read before the output begins: damage found there
    // leaves no output at all.
    if (result == IMG_OK && p.plan.reading == BAND_READ_HELD) result = readHeldPicture(p, &held);
    if (result == IMG_OK && format == PICTURE_PNG && choice.format == PICTURE_PNG)
        result = planPngOutput(p, held, choice.pngLevel, &plan);
    if (result == IMG_OK && format == PICTURE_BMP && choice.format == PICTURE_PNG && !p.indexed)
        planPngOfBmp(widthOf(p), static_cast<uint32_t>(heightOf(p)), choice.pngLevel, &plan);
    if (result == IMG_OK) result = out.begin(outputPath, rules);
    if (result == IMG_OK) {
        // Bands go from the input's far end where the input can be read
        // anywhere, or the output cannot be written anywhere.
        const bool reverse = p.reverseRows && !(p.plan.reading == BAND_READ_PNG && !out.isStream());
        int largest = -1;
        result = readAhead(p, reverse && p.plan.reading == BAND_READ_RLE8,
                           p.indexed && needsLargestIndex(layout, head), &rleStarts, &largest);
        p.reverseVisit = reverse;
        if (result == IMG_OK && p.indexed) result = planIndexedOutput(p, largest, choice.pngLevel, &plan);
    }
    if (result == IMG_OK) result = writeOutput(p, plan);
    // The one release of the buffers, on every path once planned.
    p.shiftTable.release();
    p.selection.release();
    p.slots.release();
    freeBlock(held);
    return finishOutput(out, result, &outputPartlyWritten);
}

void PictureStream::release() {
    png.release();
    if (inputOpen) closeFile(input);
    inputOpen = false;
}

// One picture's way through the batch tool's threads, band by band
// (picture_stream.h): the record the reader, the conversion threads, the
// writer and the flusher share, the steps each takes with a band
// (band_steps.cpp) and the threads that take them (band_pipeline.cpp).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "cli/band_plan.h"
#include "cli/band_slots.h"
#include "cli/kept_palette.h"
#include "cli/picture_stream.h"
#include "colour/pixel_selection.h"
#include "colour/rgb_shift_table.h"
#include "common/replacing_file.h"
#include "cli/png_output_plan.h"
#include "image/bmp_rows.h"
#include "png/idat_stream.h"
#include "png/png_filter.h"
#include "png/png_output.h"
#include "png/png_pieces.h"
#include "png/png_pixels.h"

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
    bool selective;           // adjust, and the selection leaves some pixels out
    PreparedSelection selection;  // set up while selective: which pixels adjustPixels changes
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
    // An 8-bit BMP written indexed (--keep-palette): a slot's pixels are
    // the output's rows of indices, padded, which nothing adjusts; the
    // colour table goes through adjustPixels instead.
    bool indexed;
    KeptPalette palette;      // indexed: the output's table, converted before the threads start
    IndexedBmpSize indexedSize;  // indexed BMP output: its parts' places
    uint32_t pixelStart;      // where a BMP output's rows begin
    PngPixelSource pixelSource;  // a PNG input's samples as pixels
    uint32_t outChannels;     // a PNG output's samples a pixel; 0: the input's rows as read
    const uint8_t* held;      // BAND_READ_HELD: the whole decoded picture
    PngOutput* png;           // a PNG output, written by the writer alone
    BmpRowDecoder::Rle8Position* rleStarts;  // where each RLE8 band starts, when visited backwards
    // Rows the input's first band lacks, so that bands visited from the
    // far end start at whole pieces from the output's top: a BMP's bands
    // cut from its top row down for a PNG output in pieces; else 0.
    int32_t cutShift;
    // A PNG output in pieces (plan.pieceRows > 0): the conversion threads
    // filter each band's rows as libpng would and compress its pieces
    // (band_pieces.cpp); the writer lays them in the IDAT chunks. Bands
    // are visited in the output's order of rows.
    bool pieces;
    PngRowKind rowKind;         // of the output's rows
    uint32_t rowSamples;        // samples of an output row, a byte each as the pipeline holds them
    PngFilterRule filterRule;
    int pngLevel;
    int pngStrategy;            // zlib's, as libpng takes it for the filters
    PngPieceDeflater* deflaters;  // plan.threads of them, one a conversion thread
    IdatStream* idat;           // the writer's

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
    unsigned deflatersTaken;  // by the conversion threads, each its own
    uint64_t writtenBytes;    // of the output, by the writer
    uint64_t flushedBytes;    // of the output, known to be on the medium
    bool writerDone;          // the writer wrote its last band, or left
    int failure;              // IMG_OK while all goes well
    bool stopping;            // every thread leaves at its next wait
};

inline const BmpLayout& layoutOf(const Pipeline& p) { return p.picture->layout; }
inline bool pngInput(const Pipeline& p) { return p.picture->format == PICTURE_PNG; }
inline int32_t heightOf(const Pipeline& p) { return p.height; }
inline uint32_t widthOf(const Pipeline& p) { return p.width; }
// The band of the input's order that the visit'th band visited is.
inline int32_t naturalBand(const Pipeline& p, int32_t visit) { return p.reverseVisit ? p.plan.bands - 1 - visit : visit; }
// The rows of a band of the input's order, counted in that order (in 64
// bits: the last band's end may lie beyond the rows a 32-bit count holds).
inline int32_t firstRowOf(const Pipeline& p, int32_t band) {
    const int64_t first = static_cast<int64_t>(band) * p.plan.bandRows - p.cutShift;
    return first > 0 ? static_cast<int32_t>(first) : 0;
}
inline int32_t endRowOf(const Pipeline& p, int32_t band) {
    const int64_t end = static_cast<int64_t>(band + 1) * p.plan.bandRows - p.cutShift;
    return end < heightOf(p) ? static_cast<int32_t>(end) : heightOf(p);
}
inline uint32_t rowsOf(const Pipeline& p, int32_t band) { return static_cast<uint32_t>(endRowOf(p, band) - firstRowOf(p, band)); }

// The adjustment, when it is on, of count pixels of three bytes (blue,
// green, red) in place: every row of a band, and a colour table, go
// through it. With a selection only the pixels it picks change; without
// one every pixel goes through shiftRgbRow as it always has.
void adjustPixels(const Pipeline& p, uint8_t* bgr, uint32_t count);

// The steps with the band visited visit'th, in band_steps.cpp: IMG_OK or
// the failure that stops the picture. writeBand says in written how many
// bytes of the output it wrote.
int readBand(Pipeline& p, Slot& slot, int32_t visit);
int convertBand(Pipeline& p, Slot& slot, int32_t visit);
int writeBand(Pipeline& p, const Slot& slot, int32_t visit, uint32_t* written);
// The steps of a band of the input's order that are also taken before the
// pipeline runs: a PNG's band read through the decoder (which starts the
// file again for a band above where it stands), an RLE8 band decoded from
// where the stream stands.
int readPngBand(Pipeline& p, Slot& slot, int32_t band);
int decodeRle8Band(Pipeline& p, Slot& slot, int32_t first, int32_t end);
// Counts rows of the picture before the reader reads them, against the
// test setting's cap (StreamSettings::pixelCap): IMG_WORK_CAPPED once the
// rows read before reach it.
int countRowsRead(Pipeline& p, uint32_t rows);
// A BMP output's headers before the bands and its trailer after them; an
// indexed one's headers and colour table, and nothing after its rows.
int writeBmpHeaders(Pipeline& p);
int writeBmpTrailer(Pipeline& p);

// The samples of a PNG input's band's r'th row, as read.
const uint8_t* pngSamples(const Pipeline& p, const Slot& slot, int32_t band, uint32_t r);

// The steps of a PNG output in pieces, in band_pieces.cpp, with the band
// visited visit'th, whose rows are final: filterBand filters its rows into
// slot.filtered (the first against slot.rowBefore, but for the first band);
// compressBand compresses its pieces into slot.compressed, the first after
// slot.dictionary; writePieces lays them in the IDAT chunks. takeRowBefore
// and takeDictionary give slot what the band it follows, in before, holds:
// its last row once final, and the end of its last piece once filtered.
int filterBand(Pipeline& p, Slot& slot, int32_t visit);
int compressBand(Pipeline& p, Slot& slot, int32_t visit, PngPieceDeflater& deflater);
int writePieces(Pipeline& p, const Slot& slot, int32_t visit, uint32_t* written);
void takeRowBefore(const Pipeline& p, const Slot& before, int32_t visitBefore, Slot& slot);
void takeDictionary(const Pipeline& p, const Slot& before, int32_t visitBefore, Slot& slot);

// Runs every band through the threads, in band_pipeline.cpp; the result in
// p.failure.
void runPipeline(Pipeline& p);

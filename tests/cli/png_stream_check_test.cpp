// The tests' own check of a PNG's zlib stream (support/png_stream_check.h),
// judged on streams made here with zlib's deflate and put into IDAT chunks:
// good ones pass, with the offsets at which their blocks start on a byte
// boundary; damaged ones fail with their cause, through readPng too, also
// where libpng's own reading lets them by.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/png_files.h"
#include "support/png_stream_check.h"

namespace {

// An 8-bit grey picture of 70 × 40 whose rows repeat every ten rows (710
// bytes of filtered rows back), as filter type 0 leaves them: a filter
// byte 0, then the samples. A row deflated as one match of it ten rows
// back is a block of 34 bits, so that blocks of a row each end on a byte
// boundary or not, in turn.
const uint32_t WIDTH = 70, HEIGHT = 40;
const size_t ROW_BYTES = 1 + WIDTH;
const size_t ROWS_BYTES = ROW_BYTES * HEIGHT;
const size_t PIECE_BYTES = 5 * ROW_BYTES;  // the pieces of the streams made of pieces

uint8_t sampleAt(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * 37 + y % 10 * 91) ^ (x * x)); }

Bytes samples() {
    Bytes bytes;
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) bytes.push_back(sampleAt(x, y));
    return bytes;
}

Bytes filteredRows() {
    Bytes rows;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        rows.push_back(0);
        for (uint32_t x = 0; x < WIDTH; ++x) rows.push_back(sampleAt(x, y));
    }
    return rows;
}

Bytes rowsUpTo(size_t end) {
    const Bytes rows = filteredRows();
    return Bytes(rows.begin(), rows.begin() + static_cast<long>(end));
}

Bytes be32Of(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A flush of the deflate stream after the data's first at bytes.
struct Flush {
    size_t at;
    int kind;  // Z_SYNC_FLUSH or Z_BLOCK
};

// Hands z's input to deflate with flush until it has all been taken and
// the flush is complete, appending the output to out.
void deflateAll(z_stream& z, int flush, Bytes& out) {
    uint8_t buffer[4096];
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
}

void setInput(z_stream& z, const Bytes& data, size_t from, size_t end) {
    z.next_in = const_cast<Bytef*>(data.data() + from);
    z.avail_in = static_cast<uInt>(end - from);
}

// Raw deflate at level 6, window bits -15, memory level 8.
void startRawDeflate(z_stream& z) {
    z = z_stream();
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
}

// data as raw deflate, flushed at each of flushes and ended by Z_FINISH.
// pendingBits, if given, gets the bits of the last byte still held after
// each flush (deflatePending): 0 when the block ended on a byte boundary.
Bytes rawDeflate(const Bytes& data, const std::vector<Flush>& flushes, std::vector<int>* pendingBits = nullptr) {
    z_stream z;
    startRawDeflate(z);
    Bytes out;
    size_t from = 0;
    for (const Flush& flush : flushes) {
        setInput(z, data, from, flush.at);
        from = flush.at;
        deflateAll(z, flush.kind, out);
        unsigned pending = 0;
        int bits = 0;
        deflatePending(&z, &pending, &bits);
        if (pendingBits) pendingBits->push_back(bits);
    }
    setInput(z, data, from, data.size());
    deflateAll(z, Z_FINISH, out);
    deflateEnd(&z);
    return out;
}

// data as raw deflate in pieces of pieceBytes, each deflated on its own
// with the 32 KiB before it as preset dictionary and ended by Z_SYNC_FLUSH,
// the last by Z_FINISH: the pieces one after another are one stream.
Bytes piecesDeflatedApart(const Bytes& data, size_t pieceBytes) {
    Bytes out;
    for (size_t from = 0; from < data.size(); from += pieceBytes) {
        const size_t end = std::min(data.size(), from + pieceBytes);
        z_stream z;
        startRawDeflate(z);
        const size_t window = std::min<size_t>(from, 32768);
        if (window != 0) {
            EXPECT_EQ(deflateSetDictionary(&z, data.data() + from - window, uInt(window)), Z_OK);
        }
        setInput(z, data, from, end);
        deflateAll(z, end == data.size() ? Z_FINISH : Z_SYNC_FLUSH, out);
        deflateEnd(&z);
    }
    return out;
}

// The 2-byte zlib header of method and window cmf, its FCHECK made good
// (FLEVEL 0, no dictionary).
Bytes zlibHeader(uint8_t cmf) { return {cmf, static_cast<uint8_t>((31 - cmf * 256 % 31) % 31)}; }

Bytes adlerOf(const Bytes& data) {
    return be32Of(static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), uInt(data.size()))));
}

// data's raw deflate as one zlib stream: header (deflate, a window of 32
// KiB), the deflate stream, Adler-32.
Bytes zlibAround(const Bytes& raw, const Bytes& data) { return joined(joined(zlibHeader(0x78), raw), adlerOf(data)); }

// data as one zlib stream, flushed at flushes.
Bytes zlibStream(const Bytes& data, const std::vector<Flush>& flushes = {}) {
    return zlibAround(rawDeflate(data, flushes), data);
}

// data through zlib's own wrapper with a preset dictionary (its first 64
// bytes): FDICT set and the dictionary's Adler-32 behind the header.
Bytes zlibStreamWithDictionary(const Bytes& data) {
    z_stream z = {};
    EXPECT_EQ(deflateInit(&z, 6), Z_OK);
    EXPECT_EQ(deflateSetDictionary(&z, data.data(), 64), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes withLastByteFlipped(Bytes bytes) {
    bytes.back() ^= 1;
    return bytes;
}

Bytes withSecondByteFlipped(Bytes bytes) {
    bytes[1] ^= 1;
    return bytes;
}

Bytes cutTo(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// The picture's file around stream: its IHDR, stream in IDAT chunks of
// 100 bytes (the last lastAlone bytes in one of their own), IEND.
Bytes pngHolding(const Bytes& stream, size_t lastAlone = 0) {
    Bytes ihdr = joined(be32Of(WIDTH), be32Of(HEIGHT));
    ihdr.insert(ihdr.end(), {8, COLOUR_GREY, 0, 0, 0});
    Bytes file = pngSignature();
    appendChunk(file, "IHDR", ihdr);
    const size_t before = stream.size() - lastAlone;
    for (size_t at = 0; at < before; at += 100) {
        const auto begin = stream.begin() + static_cast<long>(at);
        appendChunk(file, "IDAT", Bytes(begin, begin + static_cast<long>(std::min<size_t>(100, before - at))));
    }
    if (lastAlone != 0) appendChunk(file, "IDAT", Bytes(stream.begin() + static_cast<long>(before), stream.end()));
    appendChunk(file, "IEND", {});
    return file;
}

PngPicture picture() {
    PngPicture p;
    p.width = WIDTH;
    p.height = HEIGHT;
    p.colourType = COLOUR_GREY;
    p.bitDepth = 8;
    p.samples = samples();
    return p;
}

// The one case whose stream holds rows that libpng filtered its own way:
// all the others hold filteredRows().
const char* const LIBPNG_FILE = "libpng's file";

// What the check, and libpng alone, make of a file.
struct StreamCase {
    const char* name;
    Bytes file;
    std::string checkError;           // in the check's error; "": it passes
    const char* libpngError;          // in libpng's error; "": libpng reads the file
    const char* libpngWarning;        // in libpng's warnings; "": none looked for
    std::vector<size_t> alignedCuts;  // of a passing check
};

std::vector<StreamCase> streamCases() {
    const Bytes rows = filteredRows();
    const Bytes good = zlibStream(rows);
    const Bytes adler(good.end() - 4, good.end());
    const size_t half = ROWS_BYTES / 2;
    // Each half a stream of its own, as pieces with a header and an
    // Adler-32 each would be.
    const Bytes secondHalf = zlibStream(Bytes(rows.begin() + long(half), rows.end()));
    const Bytes backToBack = joined(zlibStream(rowsUpTo(half)), secondHalf);
    std::vector<Flush> pieces;
    std::vector<size_t> pieceEnds;
    for (size_t at = PIECE_BYTES; at < ROWS_BYTES; at += PIECE_BYTES) {
        pieces.push_back({at, Z_SYNC_FLUSH});
        pieceEnds.push_back(at);
    }
    // Deflate's distances of 710 bytes behind a header that names a window
    // of 256 bytes (CINFO 0).
    const Bytes tooFarBack = joined(joined(zlibHeader(0x08), rawDeflate(rows, {})), adler);
    const Bytes afterHeader(good.begin() + 2, good.end());
    const Bytes apart = zlibAround(piecesDeflatedApart(rows, PIECE_BYTES), rows);
    // The rows as one stored block by hand, the last: BFINAL 1 and BTYPE
    // 0 in the first byte, then LEN and its complement NLEN (least
    // significant byte first) on the byte boundary, then the bytes.
    const uint16_t length = static_cast<uint16_t>(ROWS_BYTES);
    const Bytes stored = joined({1, uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)}, rows);
    return {
        {LIBPNG_FILE, writePng(picture()), "", "", "", {}},
        {"one stream", pngHolding(good), "", "", "", {}},
        {"pieces of 5 rows, each ended by Z_SYNC_FLUSH", pngHolding(zlibStream(rows, pieces)), "", "", "", pieceEnds},
        {"pieces of 5 rows deflated apart", pngHolding(apart), "", "", "", pieceEnds},
        // The last block ends on a byte boundary, where no block starts.
        {"one stored block", pngHolding(zlibAround(stored, rows)), "", "", "", {}},
        {"two zlib streams back to back", pngHolding(backToBack),
         std::to_string(secondHalf.size()) + " bytes after the Adler-32", "Not enough image data",
         "Extra compressed data", {}},
        {"a wrong Adler-32", pngHolding(withLastByteFlipped(good)), "in the trailer", "incorrect data check", "", {}},
        {"a wrong Adler-32 in an IDAT of its own", pngHolding(withLastByteFlipped(good), 4), "in the trailer", "",
         "incorrect data check", {}},
        {"a byte after the Adler-32", pngHolding(joined(good, {0})), "1 byte after the Adler-32", "",
         "Extra compressed data", {}},
        {"the Adler-32 cut", pngHolding(cutTo(good, good.size() - 2)), "the Adler-32 is cut: 2 of its 4 bytes",
         "Not enough image data", "", {}},
        {"the deflate stream cut", pngHolding(cutTo(good, good.size() / 2)), "the deflate stream is cut",
         "Not enough image data", "", {}},
        {"the header cut", pngHolding({0x78}), "cut in its 2-byte header", "Not enough image data", "", {}},
        {"a preset dictionary", pngHolding(zlibStreamWithDictionary(rows)), "a preset dictionary",
         "missing LZ dictionary", "", {}},
        {"a wrong FCHECK", pngHolding(withSecondByteFlipped(good)), "FCHECK wrong", "incorrect header check", "", {}},
        {"compression method 7", pngHolding(joined(zlibHeader(0x77), afterHeader)), "compression method 7",
         "unknown compression method", "", {}},
        {"a window of 64 KiB", pngHolding(joined(zlibHeader(0x88), afterHeader)), "CINFO 8", "invalid window size", "",
         {}},
        {"distances beyond the header's window", pngHolding(tooFarBack), "", "invalid distance too far back", "", {}},
        {"no deflate block", pngHolding(joined(zlibHeader(0x78), {0x07, 0, 0, 0, 0})),
         "deflate data: invalid block type", "invalid block type", "", {}},
        {"a row short", pngHolding(zlibStream(rowsUpTo(ROWS_BYTES - ROW_BYTES))),
         std::to_string(ROWS_BYTES - ROW_BYTES) + " bytes inflated, the rows take " + std::to_string(ROWS_BYTES),
         "Not enough image data", "", {}},
        {"a byte more than the rows", pngHolding(zlibStream(joined(rows, {0}))),
         "inflates to more than the rows' " + std::to_string(ROWS_BYTES) + " bytes", "", "Too much image data", {}},
    };
}

// Each stream, on its own and through readPng: a good one gives the rows
// and its cuts; a damaged one fails with its cause, readPng's error naming
// it after libpng's where libpng fails too, and where libpng reads the
// file with a warning at most.
TEST(PngStreamCheck, StreamsPassOrFailWithTheirCause) {
    const Bytes rows = filteredRows();
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.name);
        const PngStreamCheck check = checkPngStream(c.file);
        const PngRead read = readPng(c.file);
        const bool checkPasses = c.checkError.empty(), libpngReads = *c.libpngError == 0;
        EXPECT_EQ(check.ok, checkPasses) << check.error;
        EXPECT_NE(check.error.find(c.checkError), std::string::npos) << check.error;
        EXPECT_EQ(read.ok, checkPasses && libpngReads) << read.error;
        if (!checkPasses) {
            EXPECT_NE(read.error.find("zlib stream: " + check.error), std::string::npos) << read.error;
        }
        if (!libpngReads) {
            // libpng's words first, the check's after them if any.
            EXPECT_LT(read.error.find(c.libpngError), read.error.find("zlib stream: ")) << read.error;
        }
        EXPECT_NE(read.warnings.find(c.libpngWarning), std::string::npos) << read.warnings;
        if (checkPasses) {
            EXPECT_EQ(check.inflated.size(), ROWS_BYTES);
            EXPECT_EQ(check.alignedCuts, c.alignedCuts);
        }
        if (checkPasses && std::string(c.name) != LIBPNG_FILE) {
            EXPECT_EQ(check.inflated, rows);
        }
        if (read.ok) {
            EXPECT_EQ(read.picture.samples, samples());
        }
    }
}

// The cuts are where deflate ended a block on a byte boundary, and only
// there: a stream of the rows with a Z_BLOCK flush after each row, which
// ends a block without aligning it, is cut after exactly the rows whose
// block deflate left with no bits pending in its last byte (a stored
// block, or a coded one that happened to fill it).
TEST(PngStreamCheck, CutsAreTheBlockStartsOnAByteBoundary) {
    const Bytes rows = filteredRows();
    std::vector<Flush> flushes;
    for (size_t at = ROW_BYTES; at < ROWS_BYTES; at += ROW_BYTES) flushes.push_back({at, Z_BLOCK});
    std::vector<int> bitsAfter;
    const Bytes raw = rawDeflate(rows, flushes, &bitsAfter);
    ASSERT_EQ(bitsAfter.size(), flushes.size());
    std::vector<size_t> aligned;
    for (size_t i = 0; i < flushes.size(); ++i)
        if (bitsAfter[i] == 0) aligned.push_back(flushes[i].at);
    // Both kinds of block end occur, or the test would show nothing.
    ASSERT_FALSE(aligned.empty());
    ASSERT_LT(aligned.size(), flushes.size());
    const PngStreamCheck check = checkPngStream(pngHolding(zlibAround(raw, rows)));
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.inflated, rows);
    EXPECT_EQ(check.alignedCuts, aligned);
}

// cutIntoPieces on the pieces of 5 rows, deflated apart as the tool
// deflates them: cut at their size and its multiples, not at other sizes;
// a stream of no pieces, or of a first piece and the rest, is cut into
// pieces only of its whole size; a failed check is cut into none.
TEST(PngStreamCheck, CutIntoPiecesFindsPiecesOfTheirSize) {
    const Bytes rows = filteredRows();
    const Bytes apart = zlibAround(piecesDeflatedApart(rows, PIECE_BYTES), rows);
    const PngStreamCheck pieces = checkPngStream(pngHolding(apart));
    const PngStreamCheck whole = checkPngStream(pngHolding(zlibStream(rows)));
    const PngStreamCheck firstOnly = checkPngStream(pngHolding(zlibStream(rows, {{PIECE_BYTES, Z_SYNC_FLUSH}})));
    const PngStreamCheck damaged = checkPngStream(pngHolding(withLastByteFlipped(apart)));
    ASSERT_TRUE(pieces.ok) << pieces.error;
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_TRUE(firstOnly.ok) << firstOnly.error;
    struct Case {
        const char* name;
        const PngStreamCheck& check;
        size_t pieceBytes;
        bool cut;
    };
    const Case cases[] = {
        {"the pieces' size", pieces, PIECE_BYTES, true},
        {"twice the pieces' size", pieces, 2 * PIECE_BYTES, true},
        {"a row less", pieces, PIECE_BYTES - ROW_BYTES, false},
        {"a byte more", pieces, PIECE_BYTES + 1, false},
        {"a row", pieces, ROW_BYTES, false},
        {"0", pieces, 0, false},
        {"all the rows: one piece", pieces, ROWS_BYTES, true},
        {"one stream of no pieces", whole, PIECE_BYTES, false},
        {"one stream of no pieces, one piece", whole, ROWS_BYTES, true},
        {"the first piece alone ended", firstOnly, PIECE_BYTES, false},
        {"a failed check", damaged, PIECE_BYTES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutIntoPieces(c.check, c.pieceBytes), c.cut);
    }
}

}  // namespace

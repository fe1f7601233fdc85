#include "support/png_stream_check.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>

#include "support/png_files.h"

namespace {

// The inflated bytes the tests read at most: readPng's 64 MiB of pixel
// bytes (a byte a sample up to 8 bits, so never fewer bytes than packed
// rows) and a filter byte a row.
const uint64_t MAX_INFLATED_BYTES = 128ull << 20;
const uint32_t MAX_SIDE = 0x7FFFFFFFu;  // the PNG standard's limit on width and height
const size_t ZLIB_HEADER_BYTES = 2, ADLER_BYTES = 4;

// inflate's strm.data_type after a return (zlib.h, on Z_BLOCK): the unused
// bits of the last input byte taken, under 8 when it stopped at a block's
// end; 64 while in the stream's last block; 128 when it stopped just after
// a block's end-of-block code, where the next block begins.
const int UNUSED_BITS = 7, IN_LAST_BLOCK = 64, AT_BLOCK_END = 128;

// IHDR's fields that decide the size of the rows.
struct RowsHeader {
    uint32_t width, height;
    unsigned bitDepth, colourType, interlace;
};

// Adam7's passes: the first column and row of each, and the steps between
// the pixels it takes.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
const Adam7Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool isBitDepth(unsigned depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; }

// IHDR, the first chunk, as far as the size of the rows needs it; false,
// with why, when it is not first or names no size of rows.
bool readRowsHeader(const Bytes& file, const PngChunkWalk& walk, RowsHeader& header, std::string& error) {
    if (walk.spans.empty() || walk.spans[0].name != "IHDR" || walk.spans[0].length != 13) {
        error = "no IHDR of 13 bytes first";
        return false;
    }
    const size_t at = walk.spans[0].offset + 8;
    header = {be32At(file, at), be32At(file, at + 4), file[at + 8], file[at + 9], file[at + 12]};
    if (header.width == 0 || header.height == 0 || header.width > MAX_SIDE || header.height > MAX_SIDE) {
        error = "IHDR's width or height is 0 or above 2^31 - 1";
        return false;
    }
    if (!isBitDepth(header.bitDepth) || channelsOf(static_cast<int>(header.colourType)) == 0 || header.interlace > 1) {
        error = "IHDR's bit depth " + std::to_string(header.bitDepth) + ", colour type " +
                std::to_string(header.colourType) + " or interlace method " + std::to_string(header.interlace) +
                " names no rows";
        return false;
    }
    return true;
}

// Adds to total the bytes of rows filtered rows of width pixels each (a
// filter byte, then the packed samples); false when total would go beyond
// MAX_INFLATED_BYTES. Each factor is bounded before the product is taken.
bool addRows(const RowsHeader& header, uint64_t width, uint64_t rows, uint64_t& total) {
    const uint64_t bits = width * channelsOf(static_cast<int>(header.colourType)) * header.bitDepth;  // < 2^37
    const uint64_t rowBytes = 1 + (bits + 7) / 8;
    if (rowBytes > MAX_INFLATED_BYTES || rows > MAX_INFLATED_BYTES) return false;
    total += rowBytes * rows;  // each under 2^27: no overflow
    return total <= MAX_INFLATED_BYTES;
}

// The pixels of a pass along one side: those at first, first + step, ...
// below side.
uint64_t passSide(uint32_t side, uint32_t first, uint32_t step) {
    return side > first ? (uint64_t(side) - first + step - 1) / step : 0;
}

// The inflated bytes IHDR's rows take: the picture's rows, or those of
// each of Adam7's passes that holds pixels (an empty pass has no rows, not
// even filter bytes).
bool rowsBytesOf(const RowsHeader& header, uint64_t& total, std::string& error) {
    total = 0;
    bool within = true;
    if (header.interlace == 0) {
        within = addRows(header, header.width, header.height, total);
    } else {
        for (const Adam7Pass& pass : ADAM7) {
            const uint64_t width = passSide(header.width, pass.x0, pass.dx);
            const uint64_t rows = passSide(header.height, pass.y0, pass.dy);
            if (width != 0 && rows != 0) within = within && addRows(header, width, rows, total);
        }
    }
    if (!within) error = "the rows take more than the tests read (" + std::to_string(MAX_INFLATED_BYTES) + " bytes)";
    return within;
}

// The data of the IDAT chunks one after another: the zlib stream.
Bytes idatStreamOf(const Bytes& file, const PngChunkWalk& walk, bool& found) {
    Bytes stream;
    found = false;
    for (const PngChunkSpan& span : walk.spans) {
        if (span.name != "IDAT") continue;
        found = true;
        const auto data = file.begin() + static_cast<long>(span.offset + 8);
        stream.insert(stream.end(), data, data + span.length);
    }
    return stream;
}

// "1 byte", "2 bytes".
std::string bytesText(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string hex(uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The 2-byte zlib header: CMF (CM, the method, low; CINFO, the window's
// log2 - 8, high) and FLG (FCHECK, making CMF × 256 + FLG a multiple of
// 31; FDICT, a preset dictionary, which PNG does not allow).
bool checkZlibHeader(const Bytes& stream, std::string& error) {
    if (stream.size() < ZLIB_HEADER_BYTES) {
        error = "cut in its 2-byte header";
        return false;
    }
    const unsigned cmf = stream[0], flg = stream[1];
    const unsigned method = cmf & 15, cinfo = cmf >> 4;
    if (method != 8)
        error = "compression method " + std::to_string(method) + ", not 8 (deflate)";
    else if (cinfo > 7)
        error = "CINFO " + std::to_string(cinfo) + ": a window above deflate's 32 KiB";
    else if ((cmf * 256 + flg) % 31 != 0)
        error = "FCHECK wrong: CMF and FLG " + hex(cmf * 256 + flg, 4) + " are no multiple of 31";
    else if (flg & 0x20)
        error = "a preset dictionary (FDICT), which PNG does not allow";
    return error.empty();
}

bool atAlignedBlockStart(int dataType) {
    return (dataType & AT_BLOCK_END) && !(dataType & IN_LAST_BLOCK) && (dataType & UNUSED_BITS) == 0;
}

// More room in out for inflate's output, up to room in all: twice what it
// holds, at least 64 KiB, so that a file that claims large rows but holds
// few costs only what it holds. inflate keeps its window itself, so the
// bytes may move between its calls.
void growOutput(z_stream& z, size_t room, Bytes& out) {
    const size_t have = z.total_out;
    out.resize(std::min(room, std::max<size_t>(2 * have, 64 << 10)));
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
}

// Inflates the raw deflate stream behind the header into check.inflated,
// a block at a time (Z_BLOCK), keeping the offsets at which a block
// starts on a byte boundary. Room is given for one byte more than the
// rows take, so that a stream of more is seen, and no more. used is the
// stream's bytes taken, header included; false, with why, when the
// deflate stream does not end within the stream and the room. The window
// is deflate's largest: zlib refuses a distance beyond the window only
// where it reaches before the output of the call in progress, so a
// smaller one (a header's CINFO) would be enforced here in part only;
// libpng, which inflates a row at a time with the header's window,
// refuses such a stream.
bool inflateBlocks(const Bytes& stream, uint64_t rowsBytes, PngStreamCheck& check, size_t& used) {
    if (stream.size() > UINT_MAX) {
        check.error = "above 4 GiB";
        return false;
    }
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        check.error = "zlib's inflate could not be set up";
        return false;
    }
    const size_t room = static_cast<size_t>(rowsBytes + 1);
    z.next_in = const_cast<Bytef*>(stream.data() + ZLIB_HEADER_BYTES);
    z.avail_in = static_cast<uInt>(stream.size() - ZLIB_HEADER_BYTES);
    int result = Z_OK;
    while (result == Z_OK && z.total_out < room) {
        if (z.avail_out == 0) growOutput(z, room, check.inflated);
        result = inflate(&z, Z_BLOCK);
        const size_t at = z.total_out;
        if (result == Z_OK && atAlignedBlockStart(z.data_type) && at != 0 &&
            (check.alignedCuts.empty() || check.alignedCuts.back() != at))
            check.alignedCuts.push_back(at);
    }
    const std::string message = z.msg ? z.msg : "";
    used = ZLIB_HEADER_BYTES + z.total_in;
    check.inflated.resize(z.total_out);
    inflateEnd(&z);
    const std::string inflated = " after " + bytesText(check.inflated.size()) + " inflated";
    if (result == Z_STREAM_END) return true;
    if (result == Z_OK)
        check.error = "inflates to more than the rows' " + bytesText(rowsBytes);
    else if (result == Z_BUF_ERROR)
        check.error = "the deflate stream is cut: it ends before its last block" + inflated;
    else if (result == Z_DATA_ERROR)
        check.error = "deflate data: " + message + inflated;
    else
        check.error = "zlib's inflate failed (" + std::to_string(result) + ")" + inflated;
    return false;
}

// The 4 bytes behind the deflate stream, the last of the stream: the
// Adler-32 of the inflated bytes, most significant byte first.
bool checkTrailer(const Bytes& stream, size_t used, const Bytes& inflated, std::string& error) {
    const size_t left = stream.size() - used;
    if (left < ADLER_BYTES) {
        error = "the Adler-32 is cut: " + std::to_string(left) + " of its 4 bytes";
        return false;
    }
    if (left > ADLER_BYTES) {
        error = bytesText(left - ADLER_BYTES) + " after the Adler-32";
        return false;
    }
    const uint32_t trailer = be32At(stream, used);
    const uint32_t computed = static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), inflated.data(), static_cast<uInt>(inflated.size())));
    if (trailer != computed) {
        error = "Adler-32 " + hex(trailer, 8) + " in the trailer, " + hex(computed, 8) + " of the inflated bytes";
        return false;
    }
    return true;
}

}  // namespace

PngStreamCheck checkPngStream(const Bytes& file) {
    PngStreamCheck check = {false, "", {}, {}};
    const PngChunkWalk walk = walkChunks(file);
    RowsHeader header;
    uint64_t rowsBytes = 0;
    if (!walk.ok) {
        check.error = walk.error;
        return check;
    }
    if (!readRowsHeader(file, walk, header, check.error) || !rowsBytesOf(header, rowsBytes, check.error))
        return check;
    bool found = false;
    const Bytes stream = idatStreamOf(file, walk, found);
    if (!found) {
        check.error = "no IDAT";
        return check;
    }
    size_t used = 0;
    if (!checkZlibHeader(stream, check.error) || !inflateBlocks(stream, rowsBytes, check, used) ||
        !checkTrailer(stream, used, check.inflated, check.error))
        return check;
    if (check.inflated.size() != rowsBytes) {
        check.error = bytesText(check.inflated.size()) + " inflated, the rows take " + std::to_string(rowsBytes);
        return check;
    }
    check.ok = true;
    return check;
}

bool cutIntoPieces(const PngStreamCheck& check, size_t pieceBytes) {
    if (!check.ok || pieceBytes == 0) return false;
    // The cuts ascend: each multiple is looked for from the last one found on.
    size_t next = 0;
    for (size_t end = pieceBytes; end < check.inflated.size(); end += pieceBytes) {
        while (next < check.alignedCuts.size() && check.alignedCuts[next] < end) ++next;
        if (next == check.alignedCuts.size() || check.alignedCuts[next] != end) return false;
    }
    return true;
}

// Fuzz target for the batch tool's conversion of files (cli/picture_stream.h),
// PNG above all: the input is written to a file in a folder of the
// target's own (a PNG's chunk CRCs made good first where its last bytes
// ask, so that a mutation inside a chunk reaches libpng's reading of it),
// then opened as the tool opens a file (a PNG or a BMP, by
// its signature) and converted several times, each from a fresh open: to
// PNG and to BMP, with an adjustment and without, with settings from its
// last bytes, into a file, and on POSIX systems also into a FIFO, which
// can only be written in order (a PNG written as BMP is read again for
// each band then, an RLE8 BMP written as PNG decoded twice), read by a
// thread of the target's; and each of those once more kept indexed
// (--keep-palette: OutputChoice::keepPalette), which an 8-bit BMP is
// written as an 8-bit BMP or a palette PNG of its indices and every other
// picture as without it, byte for byte. Nothing may crash, leak or read or write outside
// a buffer; a failure is one a file can cause, with a reason that fits the
// picture, and leaves nothing in the folder but the input (and the FIFO);
// a success leaves the output alone beside it, which libpng (a decoder of
// the target's own, png_readback.h) or the BMP header check reads back at
// the input's size, holding the input's pixels as that decoder or DibImage
// sees them: as they are, or each adjusted once, alpha kept; an indexed
// BMP, a 40-byte header, a table of biClrUsed entries that every index
// names, and bottom-up rows, is read by DibImage.
//
// The work of one input is bounded, never the inputs explored: every
// picture, whatever size it claims, is opened and planned, and its first
// band read, converted and written, but the reader stops a picture at the
// test setting StreamSettings::pixelCap (FUZZ_PIXEL_CAP pixels of rows
// read, each row at least ROW_WORK_PIXELS). A small file cannot make more work than that (an RLE8 stream of a
// few bytes may describe gigabytes of rows), and a picture whose file ends
// early fails on its first rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <zlib.h>

#ifdef _WIN32
#include <process.h>
#define processId _getpid
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#define processId getpid
#endif

#include "cli/band_plan.h"
#include "cli/picture_stream.h"
#include "colour/hsv_shift.h"
#include "colour/rgb_shift.h"
#include "colour/rgb_shift_table.h"
#include "common/os.h"
#include "common/result_codes.h"
#include "image/bmp_header.h"
#include "image/bmp_layout.h"
#include "image/dib_image.h"
#include "image/indexed_bmp.h"
#include "fuzz_check.h"
#include "png_readback.h"

namespace fs = std::filesystem;

namespace {

// Pixels of rows the reader reads of one conversion before it stops (and
// of each conversion at least its first band): 512 × 512.
const uint64_t FUZZ_PIXEL_CAP = 1u << 18;
// A conversion that succeeds read at most the cap and one band more, which
// the memory bound holds (3 bytes a pixel at least); its pixels are
// decoded again for the checks.
const uint64_t LARGEST_CHECKED_PIXELS = FUZZ_PIXEL_CAP + STREAM_MEMORY_BYTES / 3;

const Adjustment ADJUSTED = {true, 200, 40, -30};

// The folder of this process's files, made at its first input and removed
// at its exit.
std::string folder;

void removeFolder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

const std::string& workFolder() {
    if (!folder.empty()) return folder;
    std::error_code failed;
    const fs::path temp = fs::temp_directory_path(failed);
    require(!failed);
    // The process's own, emptied of what an earlier process of its number left.
    const fs::path made = temp / ("fuzz_png_stream-" + std::to_string(processId()));
    fs::remove_all(made, failed);
    require(fs::create_directory(made, failed));
    folder = made.string();
    atexit(removeFolder);
    return folder;
}

std::string pathIn(const char* name) { return (fs::path(workFolder()) / name).string(); }

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(out.good());
}

std::vector<uint8_t> readFileWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    require(in.good());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in the folder, sorted.
std::vector<std::string> namesInFolder() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(workFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The settings from the input's last nine bytes (zero where it is
// shorter), fuzz_band_stream's first five among them: 1 to 4 threads,
// bands of at most 0 (as many rows as memory allows) to 3 rows, memory
// from 32 MiB down to 16 bytes in uneven steps, the RLE8 chunk as the
// stream's own (0) or from the least one up to 64 KiB; then zlib's level,
// a flush after every write or only at the end, whether a PNG's CRCs
// are mended before it is written to the file, and a PNG output's pieces
// (StreamSettings::pngPieceBytes) of the tool's size or of 1 to 766
// bytes, so that small pictures are compressed in pieces too.
struct FuzzSettings {
    StreamSettings stream;
    int pngLevel;
    bool mendCrcs;  // the file as mendedCrcs makes it
};

FuzzSettings settingsFromTail(const uint8_t* data, size_t size) {
    auto byteAt = [&](size_t back) -> uint32_t { return size >= back ? data[size - back] : 0; };
    FuzzSettings settings = {};
    settings.stream.threads = 1 + byteAt(1) % 4;
    settings.stream.maxBandRows = static_cast<int32_t>(byteAt(2) % 4);
    const uint32_t memory = STREAM_MEMORY_BYTES >> (byteAt(3) % 22);
    settings.stream.memoryBytes = memory - (memory >> 9) * byteAt(4);
    const uint32_t chunkStep = byteAt(5);
    settings.stream.rle8ChunkBytes = chunkStep == 0 ? 0 : RLE8_LEAST_CHUNK_BYTES - 1 + chunkStep * chunkStep;
    settings.pngLevel = static_cast<int>(byteAt(6) % 10);
    settings.stream.flushStepBytes = byteAt(7) % 2;
    settings.stream.pixelCap = FUZZ_PIXEL_CAP;
    settings.mendCrcs = byteAt(8) % 2 != 0;
    settings.stream.pngPieceBytes = byteAt(9) % 4 == 0 ? 0 : 1 + byteAt(9) * 3;
    return settings;
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// A PNG's chunks each with the CRC of its name and data, as far as their
// lengths lie within the file: a mutation inside a chunk then reaches the
// chunk's reading, where a wrong CRC would have libpng refuse the chunk
// (or drop it) before. Anything else stays as it is.
std::vector<uint8_t> mendedCrcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || memcmp(data, SIGNATURE, 8) != 0) return file;
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = bigEndian32(&file[at]);
        if (length > size - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], 4 + length));
        for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + static_cast<size_t>(length);
    }
    return file;
}

// The tallest picture cut as the settings ask. An RLE8 BMP written as PNG
// notes where each band starts (20 bytes a band) before the cap can stop
// it, so a taller one takes the tool's own memory and cut, pieces of the
// tool's size among it (the test setting's small pieces make bands of
// three pieces, a billion rows then hundreds of millions of bands), under
// which it has at most 16 Ki bands (a band holds 256 KiB of rows, or one
// row).
const uint32_t MOST_ROWS_CUT_AS_ASKED = 1u << 16;

StreamSettings settingsFor(const FuzzSettings& settings, uint32_t height) {
    StreamSettings stream = settings.stream;
    if (height > MOST_ROWS_CUT_AS_ASKED) {
        stream.memoryBytes = STREAM_MEMORY_BYTES;
        stream.maxBandRows = 0;
        stream.pngPieceBytes = 0;
    }
    return stream;
}

// What the open picture is, for judging its conversions.
struct InputFacts {
    PictureFormat format;
    bool eightBitBmp;  // written indexed where a conversion keeps the palette
    uint32_t width;
    uint32_t height;
    bool interlaced;
    uint64_t pngRowBytes;  // a byte a sample, as the tool reads a PNG
};

InputFacts factsOf(PictureStream& picture) {
    if (picture.format == PICTURE_PNG) {
        const PngFacts& facts = picture.png.facts;
        return {PICTURE_PNG, false, facts.width, facts.height, facts.interlaced != 0, picture.png.rowBytes()};
    }
    return {PICTURE_BMP, picture.layout.bits == 8, static_cast<uint32_t>(picture.layout.width),
            static_cast<uint32_t>(picture.layout.height), false, 0};
}

uint64_t bmpRowBytes(uint64_t width) { return (width * 3 + 3) & ~static_cast<uint64_t>(3); }

uint64_t bmpFileBytes(const InputFacts& in) {
    return bmp::HEADERS_BYTES + bmpRowBytes(in.width) * in.height + bmp::TRAILER_BYTES;
}

// The most an indexed BMP of the picture can take: a whole table.
uint64_t indexedBmpMostBytes(const InputFacts& in) {
    return INDEXED_HEADERS_BYTES + ((static_cast<uint64_t>(in.width) + 3) & ~static_cast<uint64_t>(3)) * in.height;
}

// A refusal of open that a file can cause: never a failure to read a file
// that stays as it was written, nor memory running out.
bool isRefusalOfFile(int code) {
    switch (code) {
    case IMG_NOT_BMP:
    case IMG_BAD_DEPTH:
    case IMG_NO_DATA:
    case IMG_DAMAGED:
    case IMG_BAD_HEADER:
    case IMG_BAD_COMPRESSION:
    case IMG_BAD_MASKS:
    case IMG_TOO_WIDE:
    case IMG_PNG_DAMAGED:
    case IMG_PNG_16_BIT:
    case IMG_PNG_CHUNKS_TOO_LARGE: return true;
    default: return false;
    }
}

// A failure of convert that fits the picture and the settings: a picture
// too wide for them, one larger than the tool holds or a BMP holds, the
// test cap on a picture whose rows count more than half of it (a palette
// PNG with indices beyond its PLTE, and an RLE8 BMP written as PNG, are
// read twice; into a stream a PNG written as BMP more often), or
// damage. Never a failure to write (libpng refusing what the tool asks of
// it is one), nor memory running out.
bool fitsThePicture(int code, const InputFacts& in, const FuzzSettings& settings, PictureFormat output,
                    bool intoStream, bool indexed) {
    switch (code) {
    case IMG_TOO_WIDE:
        return in.width > static_cast<uint32_t>(MAX_STREAM_WIDTH) ||
               settingsFor(settings, in.height).memoryBytes < STREAM_MEMORY_BYTES;
    case IMG_INTERLACED_TOO_LARGE: return in.interlaced && in.pngRowBytes * in.height > INTERLACED_DECODED_BYTES;
    case IMG_TOO_LARGE_FOR_BMP:
        return output == PICTURE_BMP && (indexed ? indexedBmpMostBytes(in) : bmpFileBytes(in)) > 0xFFFFFFFFu;
    case IMG_WORK_CAPPED: {
        // Into a stream a PNG is read again for each band, of which it
        // has at most a row each.
        const uint64_t rowWork = in.width > ROW_WORK_PIXELS ? in.width : ROW_WORK_PIXELS;
        const uint64_t readings = intoStream ? in.height + 1 : 2;
        return readings * rowWork * in.height >= FUZZ_PIXEL_CAP;
    }
    case IMG_DAMAGED:
    case IMG_PNG_DAMAGED:
    case IMG_PNG_CHUNKS_TOO_LARGE: return true;
    default: return false;
    }
}

// A failure that depends on the conversion rather than on the file: one
// conversion of a picture may meet it while another succeeds.
bool dependsOnConversion(int code) {
    return code == IMG_TOO_WIDE || code == IMG_TOO_LARGE_FOR_BMP || code == IMG_WORK_CAPPED;
}

// A picture's pixels, top row first: red, green, blue, and alpha.
struct Pixels {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
};

Pixels fromRgba(const PngRgba& picture) {
    Pixels p;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    p.rgb.resize(3 * count);
    p.alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        memcpy(&p.rgb[3 * i], picture.pixels + 4 * i, 3);
        p.alpha[i] = picture.pixels[4 * i + 3];
    }
    return p;
}

// Rows of 24-bit pixels (blue, green, red), bottom row first, as a BMP
// holds them.
Pixels fromBottomUpBgr(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t stride) {
    Pixels p;
    p.rgb.resize(3 * static_cast<size_t>(width) * height);
    p.alpha.assign(static_cast<size_t>(width) * height, 255);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + (height - 1 - y) * stride;
        uint8_t* rgb = &p.rgb[3 * static_cast<size_t>(y) * width];
        for (uint32_t x = 0; x < width; ++x) {
            rgb[3 * x] = row[3 * x + 2];
            rgb[3 * x + 1] = row[3 * x + 1];
            rgb[3 * x + 2] = row[3 * x];
        }
    }
    return p;
}

// A PNG output, read back whole at the input's size.
Pixels pngOutputPixels(const std::vector<uint8_t>& file, const InputFacts& in) {
    PngRgba picture;
    char message[160];
    const int read = pngReadback(file.data(), file.size(), LARGEST_CHECKED_PIXELS, &picture, message, sizeof message);
    if (read != PNG_READBACK_OK) fprintf(stderr, "the PNG output does not read back: %s\n", message);
    require(read == PNG_READBACK_OK);
    require(picture.width == in.width && picture.height == in.height);
    Pixels p = fromRgba(picture);
    pngReadbackRelease(&picture);
    return p;
}

// A BMP output: 24-bit rows from the bottom behind the tool's headers, of
// the input's size, and its trailer.
Pixels bmpOutputPixels(const std::vector<uint8_t>& file, const InputFacts& in) {
    require(file.size() == bmpFileBytes(in));
    BmpLayout layout;
    require(readBmpLayout(file.data(), static_cast<uint32_t>(file.size()), &layout) == IMG_OK);
    require(layout.encoding == BMP_RGB24 && !layout.topDown);
    require(static_cast<uint32_t>(layout.width) == in.width && static_cast<uint32_t>(layout.height) == in.height);
    require(layout.pixelOffset == bmp::HEADERS_BYTES);
    return fromBottomUpBgr(file.data() + bmp::HEADERS_BYTES, in.width, in.height, layout.pixelStride);
}

// An 8-bit BMP output: a 40-byte header, a table of biClrUsed entries
// (1 to 256, their fourth bytes 0) that every index names, bottom-up rows
// padded with zeros behind it and nothing after them; its pixels as
// DibImage reads them.
Pixels indexedBmpOutputPixels(const std::vector<uint8_t>& file, const InputFacts& in) {
    BmpLayout layout;
    require(readBmpLayout(file.data(), static_cast<uint32_t>(file.size()), &layout) == IMG_OK);
    require(layout.headerBytes == bmp::INFO_HEADER_BYTES && layout.encoding == BMP_PALETTE8 && !layout.topDown);
    require(static_cast<uint32_t>(layout.width) == in.width && static_cast<uint32_t>(layout.height) == in.height);
    const uint32_t entries = bmp::readLe32(file.data() + bmp::OFFSET_CLR_USED);
    require(entries >= 1 && entries <= INDEXED_MOST_ENTRIES);
    require(layout.pixelOffset == bmp::HEADERS_BYTES + INDEXED_ENTRY_BYTES * entries);
    require(file.size() == layout.pixelOffset + static_cast<uint64_t>(layout.sourceStride) * in.height);
    for (uint32_t i = 0; i < entries; ++i) require(file[bmp::HEADERS_BYTES + INDEXED_ENTRY_BYTES * i + 3] == 0);
    for (uint32_t y = 0; y < in.height; ++y) {
        const uint8_t* row = file.data() + layout.pixelOffset + static_cast<size_t>(y) * layout.sourceStride;
        for (uint32_t x = 0; x < in.width; ++x) require(row[x] < entries);
        for (uint32_t x = in.width; x < layout.sourceStride; ++x) require(row[x] == 0);
    }
    DibImage image;
    image.fileBytes = allocZeroed(static_cast<uint32_t>(file.size()));
    require(image.fileBytes != nullptr);
    memcpy(image.fileBytes, file.data(), file.size());
    image.fileByteCount = static_cast<uint32_t>(file.size());
    require(image.decodeFileBytes() == IMG_OK);
    Pixels p = fromBottomUpBgr(image.pixels, in.width, in.height, dibStride(image.width, 24));
    image.release();
    return p;
}

// The input's own pixels: a PNG through the target's decoder, a BMP
// through DibImage, which the tool's BMP output matches byte for byte.
Pixels inputPixels(const uint8_t* data, size_t size, const InputFacts& in) {
    if (in.format == PICTURE_PNG) {
        PngRgba picture;
        char message[160];
        const int read = pngReadback(data, size, LARGEST_CHECKED_PIXELS, &picture, message, sizeof message);
        if (read != PNG_READBACK_OK) fprintf(stderr, "the input converted, but does not read back: %s\n", message);
        require(read == PNG_READBACK_OK);
        require(picture.width == in.width && picture.height == in.height);
        Pixels p = fromRgba(picture);
        pngReadbackRelease(&picture);
        return p;
    }
    DibImage image;
    image.fileBytes = allocZeroed(static_cast<uint32_t>(size));
    require(image.fileBytes != nullptr);
    memcpy(image.fileBytes, data, size);
    image.fileByteCount = static_cast<uint32_t>(size);
    require(image.decodeFileBytes() == IMG_OK);
    Pixels p = fromBottomUpBgr(image.pixels, in.width, in.height, dibStride(image.width, 24));
    image.release();
    return p;
}

// The input's colours each put through the whole adjustment, as the
// tool's pass makes them, alpha as it was.
Pixels adjusted(const Pixels& input, const InputFacts& in) {
    Pixels p = input;
    RgbShiftTable table;
    table.setUp(makeHsvShift(ADJUSTED.hue, ADJUSTED.saturation, ADJUSTED.value),
                static_cast<uint64_t>(in.width) * in.height);
    const size_t count = p.alpha.size();
    // The pass takes blue, green, red.
    for (size_t i = 0; i < count; ++i) std::swap(p.rgb[3 * i], p.rgb[3 * i + 2]);
    if (count > 0) shiftRgbRow(p.rgb.data(), static_cast<uint32_t>(count), table);
    for (size_t i = 0; i < count; ++i) std::swap(p.rgb[3 * i], p.rgb[3 * i + 2]);
    table.release();
    return p;
}

// One conversion: where it goes, what it gave, and the output's pixels
// when it succeeded.
struct Job {
    PictureFormat format;
    bool adjust;
    bool intoFifo;
    bool keepPalette;
    int result;
    Pixels pixels;
    std::vector<uint8_t> written;  // the output's bytes, when it succeeded
};

// The conversions of every input: each format, adjusted and not, into a
// file; where there are FIFOs, a PNG written as BMP and a BMP written as
// PNG into one too.
std::vector<Job> jobsToRun() {
    std::vector<Job> jobs = {{PICTURE_PNG, true, false, false, 0, {}, {}},
                             {PICTURE_PNG, false, false, false, 0, {}, {}},
                             {PICTURE_BMP, true, false, false, 0, {}, {}},
                             {PICTURE_BMP, false, false, false, 0, {}, {}}};
#ifndef _WIN32
    jobs.push_back({PICTURE_BMP, true, true, false, 0, {}, {}});
    jobs.push_back({PICTURE_PNG, false, true, false, 0, {}, {}});
#endif
    // Each again kept indexed, but the same one unadjusted into a file:
    // the adjustment matters to the table alone.
    const size_t plain = jobs.size();
    for (size_t i = 0; i < plain; ++i) {
        if (!jobs[i].adjust && !jobs[i].intoFifo) continue;
        jobs.push_back(jobs[i]);
        jobs.back().keepPalette = true;
    }
    return jobs;
}

const char* outputName(const Job& job) {
    if (job.intoFifo) return "out.fifo";
    return job.format == PICTURE_PNG ? "out.png" : "out.bmp";
}

#ifndef _WIN32
// A FIFO in the folder, read whole by a thread of its own while a
// conversion writes into it.
class FifoReader {
public:
    void start(const std::string& path) {
        fifoPath = path;
        require(mkfifo(path.c_str(), 0600) == 0);
        // Open before the conversion, so that it finds a reader.
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        require(fd >= 0);
        reader = std::thread([this] { readToTheEnd(); });
    }
    // After the conversion: a writer of its own opens and closes the FIFO,
    // so that the thread sees an end also when the conversion never opened
    // it; then the bytes read, and the FIFO gone.
    std::vector<uint8_t> finish() {
        const int writer = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK);
        require(writer >= 0);
        close(writer);
        reader.join();
        close(fd);
        require(unlink(fifoPath.c_str()) == 0);
        return bytes;
    }

private:
    // Until the writers that came have gone: Linux's poll waits, before
    // any writer came, and reports the hang-up once the last has gone.
    void readToTheEnd() {
        std::vector<uint8_t> chunk(64u << 10);
        for (;;) {
            pollfd waiting = {fd, POLLIN, 0};
            if (poll(&waiting, 1, -1) < 0 && errno == EINTR) continue;
            const ssize_t got = read(fd, chunk.data(), chunk.size());
            if (got > 0) {
                bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
            } else if (got == 0) {
                return;
            } else {
                require(errno == EAGAIN || errno == EINTR);
            }
        }
    }

    std::string fifoPath;
    int fd = -1;
    std::thread reader;
    std::vector<uint8_t> bytes;
};
#endif

// Opens the input afresh and converts it; checks what it leaves in the
// folder. The open's result in *opened, and facts once it opened.
void convertOnce(Job& job, const FuzzSettings& settings, int* opened, InputFacts* facts) {
    const std::string input = pathIn("in"), output = pathIn(outputName(job));
#ifndef _WIN32
    FifoReader fifo;
    if (job.intoFifo) fifo.start(output);
#endif
    PictureStream picture;
    *opened = picture.open(input.c_str());
    job.result = *opened;
    if (*opened == IMG_OK) {
        *facts = factsOf(picture);
        const Adjustment none = {};
        const WriteRules rules = {true, job.intoFifo};
        job.result = picture.convert(output.c_str(), rules, job.adjust ? ADJUSTED : none,
                                     settingsFor(settings, facts->height),
                                     {job.format, settings.pngLevel, job.keepPalette});
        // What went into a FIFO before a failure stays there.
        require(!picture.outputPartlyWritten || (job.intoFifo && job.result != IMG_OK));
    }
    picture.release();
    const std::vector<std::string> names = namesInFolder();
    std::vector<uint8_t> written;
    if (job.intoFifo) {
        require(names.size() == 2 && names[0] == "in" && names[1] == outputName(job));
#ifndef _WIN32
        written = fifo.finish();
#endif
    } else if (job.result != IMG_OK) {
        require(names == std::vector<std::string>{"in"});
    } else {
        require(names.size() == 2 && names[0] == "in" && names[1] == outputName(job));
        written = readFileWhole(output);
        require(fs::remove(output));
    }
    if (job.result != IMG_OK) return;
    if (job.format == PICTURE_PNG) job.pixels = pngOutputPixels(written, *facts);
    else if (job.keepPalette && facts->eightBitBmp) job.pixels = indexedBmpOutputPixels(written, *facts);
    else job.pixels = bmpOutputPixels(written, *facts);
    job.written.swap(written);
}

// A picture that is not an 8-bit BMP is written kept indexed as without
// it: the same result, and the same bytes.
void compareKeptWithPlain(const std::vector<Job>& jobs, const InputFacts& in) {
    if (in.eightBitBmp) return;
    for (const Job& kept : jobs) {
        if (!kept.keepPalette) continue;
        for (const Job& plain : jobs) {
            if (plain.keepPalette || plain.format != kept.format || plain.adjust != kept.adjust ||
                plain.intoFifo != kept.intoFifo)
                continue;
            require(plain.result == kept.result);
            require(plain.written == kept.written);
        }
    }
}

// The outputs against the input's pixels: as they are, or adjusted, alpha
// kept in a PNG (a BMP has none).
void compareWithInput(const std::vector<Job>& jobs, const uint8_t* data, size_t size, const InputFacts& in) {
    const Pixels input = inputPixels(data, size, in);
    const Pixels shifted = adjusted(input, in);
    for (const Job& job : jobs) {
        if (job.result != IMG_OK) continue;
        require(job.pixels.rgb == (job.adjust ? shifted.rgb : input.rgb));
        if (job.format == PICTURE_PNG) require(job.pixels.alpha == input.alpha);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;  // libFuzzer's inputs are far smaller: a guard for the replay alone
    const FuzzSettings settings = settingsFromTail(data, size);
    const std::vector<uint8_t> file = settings.mendCrcs ? mendedCrcs(data, size) : std::vector<uint8_t>(data, data + size);
    writeFile(pathIn("in"), file.data(), file.size());
    std::vector<Job> jobs = jobsToRun();
    int firstOpen = IMG_OK;
    InputFacts facts = {};
    bool anySucceeded = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
        int opened = IMG_OK;
        convertOnce(jobs[i], settings, &opened, &facts);
        // The same file opens the same way every time.
        if (i == 0) firstOpen = opened;
        require(opened == firstOpen);
        if (opened != IMG_OK) {
            require(isRefusalOfFile(opened));
            return 0;  // every try would open it the same way
        }
        require(jobs[i].result == IMG_OK ||
                fitsThePicture(jobs[i].result, facts, settings, jobs[i].format, jobs[i].intoFifo,
                               jobs[i].keepPalette && facts.eightBitBmp));
        anySucceeded = anySucceeded || jobs[i].result == IMG_OK;
    }
    compareKeptWithPlain(jobs, facts);
    if (!anySucceeded) return 0;
    // Where one conversion succeeded, the file holds what it claims; the
    // others may fail only for their own reasons.
    for (const Job& job : jobs) require(job.result == IMG_OK || dependsOnConversion(job.result));
    compareWithInput(jobs, file.data(), file.size(), facts);
    return 0;
}

// tonvale_png_library_test: the libpng and zlib that tonvale_libpng gives
// this build tree (cmake/TonvalePngLibrary.cmake), checked as the batch
// tool will use them. It checks that
// - the libraries are libpng 1.6.39 and zlib 1.2.13, the versions of the
//   headers compiled against, and that the definitions saying where they
//   came from name those versions;
// - a fixed picture written through libpng into memory, at fixed settings,
//   starts its compressed data with zlib's header for those settings;
// - the bytes read back through libpng give the picture's header and
//   every pixel as written.
// It prints where each library came from and the PNG's size and CRC-32, so
// that same_bytes_test.sh can compare the bytes of two builds:
//   libpng 1.6.39: Debian libpng-dev 1.6.39-2+deb12u6
//   zlib 1.2.13: Debian zlib1g-dev 1:1.2.13.dfsg-1+deb12u1
//   png 131x97 RGB, level 6, window 15, memory level 8: N bytes, crc32 XXXXXXXX
// Exits 0 when all holds, 1 with each failure on standard error. Its own
// callbacks allocate nothing while libpng runs, whose errors return by
// longjmp: the buffers are made beforehand and the frames it jumps over
// own nothing.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const LIBPNG_VERSION = "1.6.39";
const char* const ZLIB_VERSION_WANTED = "1.2.13";

// Wider than zlib's 32 KiB window once filtered (one filter byte a row), so
// that the window libpng asks for is not cut down to the data's size.
const png_uint_32 WIDTH = 131;
const png_uint_32 HEIGHT = 97;
const size_t CHANNELS = 3;
const size_t ROW_BYTES = WIDTH * CHANNELS;

// The fixed settings: what the batch tool writes with.
const int COMPRESSION_LEVEL = 6;
const int WINDOW_BITS = 15;
const int MEMORY_LEVEL = 8;
// zlib's header for them: deflate with a 32 KiB window (0x78), level 6
// ("default" in the level bits, 0x9c).
const unsigned char ZLIB_HEADER[2] = {0x78, 0x9c};

// Room for the file: the pixels stored would fit with their chunk headers.
const size_t FILE_CAPACITY = HEIGHT * (ROW_BYTES + 1) + 4096;

// The picture: smooth ramps over most of it, which the filters shrink, and
// a band of pseudo-random pixels, which they cannot.
unsigned char pictureByte(png_uint_32 x, png_uint_32 y, size_t channel) {
    if (y >= HEIGHT / 2 && y < HEIGHT / 2 + 16) {
        // The position hashed (a multiply and xor-shift mix of 32 bits).
        std::uint32_t hash = static_cast<std::uint32_t>((y * WIDTH + x) * CHANNELS + channel) * 0x9e3779b1u;
        hash ^= hash >> 15;
        hash *= 0x85ebca77u;
        hash ^= hash >> 13;
        return static_cast<unsigned char>(hash >> 24);
    }
    const unsigned values[3] = {x * 2 + y, y * 3, (x ^ y) * 5};
    return static_cast<unsigned char>(values[channel] & 0xff);
}

std::vector<unsigned char> makePicture() {
    std::vector<unsigned char> pixels(HEIGHT * ROW_BYTES);
    for (png_uint_32 y = 0; y < HEIGHT; ++y)
        for (png_uint_32 x = 0; x < WIDTH; ++x)
            for (size_t c = 0; c < CHANNELS; ++c) pixels[y * ROW_BYTES + x * CHANNELS + c] = pictureByte(x, y, c);
    return pixels;
}

std::vector<png_bytep> rowPointers(std::vector<unsigned char>& pixels) {
    std::vector<png_bytep> rows(HEIGHT);
    for (png_uint_32 y = 0; y < HEIGHT; ++y) rows[y] = pixels.data() + y * ROW_BYTES;
    return rows;
}

// A file in memory of fixed capacity; libpng writes into it and reads from it.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    size_t size = 0;
    size_t position = 0;
};

void writeToMemory(png_structp png, png_bytep data, size_t length) {
    MemoryFile* file = static_cast<MemoryFile*>(png_get_io_ptr(png));
    if (length > file->bytes.size() - file->size) png_error(png, "the PNG outgrew its buffer");
    std::memcpy(file->bytes.data() + file->size, data, length);
    file->size += length;
}

void flushMemory(png_structp) {}

void readFromMemory(png_structp png, png_bytep data, size_t length) {
    MemoryFile* file = static_cast<MemoryFile*>(png_get_io_ptr(png));
    if (length > file->size - file->position) png_error(png, "read past the end of the PNG");
    std::memcpy(data, file->bytes.data() + file->position, length);
    file->position += length;
}

// Writes the picture into file at the fixed settings: 8-bit RGB, not
// interlaced, no chunk but IHDR, IDAT and IEND, libpng's own filter choice
// (none is set). Returns false when libpng failed (it has said why).
bool writePng(const std::vector<png_bytep>& rows, MemoryFile& file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, writeToMemory, flushMemory);
    png_set_compression_level(png, COMPRESSION_LEVEL);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_window_bits(png, WINDOW_BITS);
    png_set_compression_mem_level(png, MEMORY_LEVEL);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct ReadHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    size_t rowBytes = 0;
};

// Reads file's header, and its pixels into rows (HEIGHT rows of ROW_BYTES)
// only when the header is the one written. Returns false when libpng failed.
bool readPng(MemoryFile& file, const std::vector<png_bytep>& rows, ReadHeader& header) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &file, readFromMemory);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colourType,
                 &header.interlace, nullptr, nullptr);
    header.rowBytes = png_get_rowbytes(png, info);
    if (header.width == WIDTH && header.height == HEIGHT && header.rowBytes == ROW_BYTES &&
        header.bitDepth == 8 && header.colourType == PNG_COLOR_TYPE_RGB && header.interlace == PNG_INTERLACE_NONE) {
        png_read_image(png, const_cast<png_bytepp>(rows.data()));
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

unsigned long bigEndian32(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// The first two bytes of the first IDAT chunk's data, or nullptr when the
// chunks up to it do not lie within the file.
const unsigned char* firstIdatData(const MemoryFile& file) {
    size_t at = 8;  // after the signature
    while (file.size - at >= 8) {
        const unsigned long length = bigEndian32(&file.bytes[at]);
        const size_t rest = file.size - at - 8;  // after the length and type
        if (std::memcmp(&file.bytes[at + 4], "IDAT", 4) == 0) return length >= 2 && rest >= 2 ? &file.bytes[at + 8] : nullptr;
        if (length > rest || rest - length < 4) return nullptr;
        at += 8 + length + 4;  // length, type, data, CRC
    }
    return nullptr;
}

class Checks {
public:
    void expect(bool holds, const char* what) {
        if (holds) return;
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures_;
    }
    void expectText(const char* actual, const char* expected, const char* what) {
        if (std::strcmp(actual, expected) == 0) return;
        std::fprintf(stderr, "FAIL: %s is \"%s\", not \"%s\"\n", what, actual, expected);
        ++failures_;
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

void checkVersions(Checks& checks) {
    checks.expectText(png_get_libpng_ver(nullptr), LIBPNG_VERSION, "the linked libpng's version");
    checks.expectText(PNG_LIBPNG_VER_STRING, LIBPNG_VERSION, "png.h's version");
    checks.expectText(zlibVersion(), ZLIB_VERSION_WANTED, "the linked zlib's version");
    checks.expectText(ZLIB_VERSION, ZLIB_VERSION_WANTED, "zlib.h's version");
    checks.expect(std::string(TONVALE_PNG_SOURCE).find(LIBPNG_VERSION) != std::string::npos,
                  "TONVALE_PNG_SOURCE names libpng's version");
    checks.expect(std::string(TONVALE_ZLIB_SOURCE).find(ZLIB_VERSION_WANTED) != std::string::npos,
                  "TONVALE_ZLIB_SOURCE names zlib's version");
}

void checkRoundTrip(Checks& checks) {
    std::vector<unsigned char> picture = makePicture();
    MemoryFile file;
    file.bytes.resize(FILE_CAPACITY);
    const bool written = writePng(rowPointers(picture), file);
    checks.expect(written, "libpng writes the picture");
    if (!written) return;

    const unsigned char* zlibHeader = firstIdatData(file);
    checks.expect(zlibHeader != nullptr, "the PNG has an IDAT chunk with data");
    if (zlibHeader)
        checks.expect(std::memcmp(zlibHeader, ZLIB_HEADER, 2) == 0,
                      "the compressed data starts with 78 9c: deflate, 32 KiB window, level 6");

    std::vector<unsigned char> readBack(picture.size(), 0);
    ReadHeader header;
    checks.expect(readPng(file, rowPointers(readBack), header), "libpng reads the PNG back");
    checks.expect(header.width == WIDTH && header.height == HEIGHT, "the PNG read back has the picture's size");
    checks.expect(header.bitDepth == 8 && header.colourType == PNG_COLOR_TYPE_RGB && header.rowBytes == ROW_BYTES,
                  "the PNG read back is 8-bit RGB");
    checks.expect(header.interlace == PNG_INTERLACE_NONE, "the PNG read back is not interlaced");
    checks.expect(file.position == file.size, "reading the PNG back reads all of it");
    checks.expect(readBack == picture, "the pixels read back are the picture's");

    const unsigned long crc = crc32(0L, file.bytes.data(), static_cast<uInt>(file.size));
    std::printf("png %lux%lu RGB, level %d, window %d, memory level %d: %lu bytes, crc32 %08lx\n",
                static_cast<unsigned long>(WIDTH), static_cast<unsigned long>(HEIGHT), COMPRESSION_LEVEL,
                WINDOW_BITS, MEMORY_LEVEL, static_cast<unsigned long>(file.size), crc);
}

}  // namespace

int main() {
    std::printf("libpng %s: %s\n", png_get_libpng_ver(nullptr), TONVALE_PNG_SOURCE);
    std::printf("zlib %s: %s\n", zlibVersion(), TONVALE_ZLIB_SOURCE);
    Checks checks;
    checkVersions(checks);
    checkRoundTrip(checks);
    std::fflush(stdout);
    return checks.failures() == 0 ? 0 : 1;
}

/*
 * Writes pictures to PNG bytes and reads them back through libpng, all in memory, and turns
 * pictures and BMP files into plain RGB rows to compare. Writing first lays the description out in
 * libpng's structures, then makes libpng's calls in one function. Reading walks the chunk framing,
 * checks the zlib stream and decodes the pixels, and takes the ancillary chunks from the walk
 * rather than from libpng. libpng's errors leave by a long jump, so the strings and vectors in use
 * belong to the callers of the functions that call setjmp.
 */
#include "support/png_files.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/png_stream_check.h"

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFu;  // the PNG standard's limit on every length
// The tests' pictures are small; a description or file that asks for more
// pixel bytes than this is a fault of its own, not a picture to make.
const uint64_t MAX_PIXEL_BYTES = 64ull << 20;
// The chunks a PngPicture describes in its own fields, not in its list.
const char* const DESCRIBED_CHUNKS[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
const char* const KEPT_CHUNKS[] = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs", "eXIf", "tEXt", "zTXt", "iTXt"};

// Reads without a bounds check: the caller must know that four bytes stand at this offset.
uint32_t be32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The inner crc32 call with a null buffer gives zlib's starting value. For a chunk the range is
// its name and data; the length field is not covered.
uint32_t crcOf(const Bytes& file, size_t from, size_t count) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), file.data() + from, static_cast<uInt>(count)));
}

bool isChunkName(const Bytes& file, size_t at) {
    for (size_t i = at; i < at + 4; ++i)
        if (!((file[i] >= 'A' && file[i] <= 'Z') || (file[i] >= 'a' && file[i] <= 'z'))) return false;
    return true;
}

bool isOneOf(const std::string& name, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (name == names[i]) return true;
    return false;
}

// Bytes of one row as libpng takes and gives them with png_set_packing:
// one a sample up to 8 bits, two at 16.
uint64_t rowBytesOf(uint32_t width, int colourType, int bitDepth) {
    // The product is taken in 64 bits: a 32-bit width times 4 channels times 2 bytes needs up to
    // 35 bits.
    return uint64_t(width) * channelsOf(colourType) * (bitDepth == 16 ? 2 : 1);
}

// All of a picture's pixel bytes, checked against MAX_PIXEL_BYTES; 0 when
// they are more, or the description is empty.
uint64_t checkedPixelBytes(uint32_t width, uint32_t height, int colourType, int bitDepth) {
    if (width == 0 || height == 0 || channelsOf(colourType) == 0) return 0;
    const uint64_t row = rowBytesOf(width, colourType, bitDepth);
    // The row is tested first, so that the product that follows is of at most 2^26 by a 32-bit
    // height and cannot wrap.
    if (row > MAX_PIXEL_BYTES || row * height > MAX_PIXEL_BYTES) return 0;
    return row * height;
}

// libpng's failures: the text of the error, kept in a fixed buffer since
// the handler must not allocate, then a jump back to the setjmp of the
// call in progress.
struct LibpngMessages {
    char error[256];
    // Null while writing, where warnings are dropped; while reading it points to the caller's
    // string.
    std::string* warnings;
};

void onLibpngError(png_structp png, png_const_charp message) {
    LibpngMessages* messages = static_cast<LibpngMessages*>(png_get_error_ptr(png));
    // A longer message is cut to 255 characters and still ends in a null.
    std::snprintf(messages->error, sizeof messages->error, "%s", message);
    // libpng requires that its error handler does not return. The jump lands in the failure branch
    // of encodeWithLibpng or decodeWithLibpng, which frees the structs.
    png_longjmp(png, 1);
}

void onLibpngWarning(png_structp png, png_const_charp message) {
    LibpngMessages* messages = static_cast<LibpngMessages*>(png_get_error_ptr(png));
    if (messages->warnings) messages->warnings->append(message).append("\n");
}

// ---- writing

void appendToBytes(png_structp png, png_bytep data, size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The bytes are in memory as soon as they are appended, so there is nothing to flush. A null
// pointer in its place would make libpng fall back on its own flush, which expects a FILE.
void flushNothing(png_structp) {}

// libpng writes an unknown chunk at the stage its location names: the first two during
// png_write_info, ahead of and behind PLTE, the last during png_write_end.
png_byte libpngLocation(PngChunkPlace place) {
    switch (place) {
    case PLACE_BEFORE_PLTE: return PNG_HAVE_IHDR;
    case PLACE_BETWEEN_PLTE_AND_IDAT: return PNG_HAVE_PLTE;
    case PLACE_AFTER_IDAT: return PNG_AFTER_IDAT;
    }
    return PNG_HAVE_IHDR;
}

// What libpng is handed, made before its calls, since a jump out of them
// must not skip the destructors of anything made after the setjmp.
struct WriteInput {
    // The entries of rows point into this buffer, so it must be complete before they are made and
    // must not grow afterwards.
    Bytes rowBytes;
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    png_color_16 key;
    std::vector<png_unknown_chunk> chunks;
};

// Multiplying by 257 repeats the byte: 0xAB becomes 0xABAB. highByte undoes it on reading.
uint16_t sampleAtDepth(uint8_t value, int bitDepth) { return bitDepth == 16 ? uint16_t(value * 257) : value; }

// The rows as libpng takes them, and the rest of the description in
// libpng's own structures; false when the samples do not fill the picture.
bool prepareWrite(const PngPicture& picture, WriteInput& input) {
    const uint64_t bytes = checkedPixelBytes(picture.width, picture.height, picture.colourType, picture.bitDepth);
    // The samples are counted one by one, not in bytes: a 3 × 2 RGB picture at 16 bits takes 36
    // bytes but must bring 18 samples.
    const uint64_t samples = bytes / (picture.bitDepth == 16 ? 2 : 1);
    if (bytes == 0 || picture.samples.size() != samples) return false;
    if (picture.bitDepth == 16) {
        // Both bytes of such a sample are equal, so the order in which they are stored does not
        // matter.
        for (uint8_t v : picture.samples) input.rowBytes.insert(input.rowBytes.end(), {v, v});
    } else {
        input.rowBytes = picture.samples;
    }
    const size_t stride = static_cast<size_t>(bytes / picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) input.rows.push_back(input.rowBytes.data() + y * stride);
    // An incomplete entry at the end is ignored: 7 palette bytes make 2 entries.
    for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
        input.palette.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
    input.key = png_color_16{};
    if (picture.key.size() == 1) input.key.gray = sampleAtDepth(picture.key[0], picture.bitDepth);
    if (picture.key.size() == 3) {
        input.key.red = sampleAtDepth(picture.key[0], picture.bitDepth);
        input.key.green = sampleAtDepth(picture.key[1], picture.bitDepth);
        input.key.blue = sampleAtDepth(picture.key[2], picture.bitDepth);
    }
    for (const PngChunk& chunk : picture.chunks) {
        if (chunk.name.size() != 4) return false;
        png_unknown_chunk unknown = {};
        // Five bytes take the four letters and the terminating null, which the length check above
        // makes sure of.
        std::memcpy(unknown.name, chunk.name.c_str(), 5);
        unknown.data = const_cast<png_byte*>(chunk.data.data());  // libpng copies it
        unknown.size = chunk.data.size();
        unknown.location = libpngLocation(chunk.place);
        input.chunks.push_back(unknown);
    }
    return true;
}

// A picture has at most one tRNS chunk, so palette alphas win over a key if both are given.
// input.key must have been filled by prepareWrite.
void setTransparency(png_structp png, png_infop info, const PngPicture& picture, WriteInput& input) {
    if (!picture.paletteAlphas.empty())
        png_set_tRNS(png, info, picture.paletteAlphas.data(), static_cast<int>(picture.paletteAlphas.size()), nullptr);
    else if (!picture.key.empty())
        png_set_tRNS(png, info, nullptr, 0, &input.key);
}

// libpng's calls from IHDR to IEND. Nothing with a destructor is made in
// here: libpng's failures jump back to the setjmp.
bool encodeWithLibpng(const PngPicture& picture, const PngWriteSettings& settings, WriteInput& input, Bytes& out) {
    LibpngMessages messages = {{0}, nullptr};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, onLibpngError, onLibpngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // One branch serves both a failed info struct and every later libpng error, which comes back
    // here as a nonzero setjmp. Bytes already appended to out stay there; writePng discards them.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendToBytes, flushNothing);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // every size the standard allows
    // Indices beyond PLTE are part of what the tests give the tool.
    png_set_check_for_invalid_index(png, 0);
    png_set_compression_level(png, settings.zlibLevel);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!input.palette.empty()) png_set_PLTE(png, info, input.palette.data(), static_cast<int>(input.palette.size()));
    setTransparency(png, info, picture, input);
    // Every chunk given is written, whatever libpng would make of its name.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    if (!input.chunks.empty())
        png_set_unknown_chunks(png, info, input.chunks.data(), static_cast<int>(input.chunks.size()));
    // Everything set on info has to be set before this call, which writes the signature, IHDR and
    // the chunks that go ahead of the pixels.
    png_write_info(png, info);
    // The rows hold one sample a byte; packing makes libpng squeeze them, eight samples to a byte
    // at depth 1.
    if (picture.bitDepth < 8) png_set_packing(png);
    // Takes whole rows even for an interlaced picture: libpng splits them into the Adam7 passes
    // itself.
    png_write_image(png, input.rows.data());
    // info is passed again so that the chunks placed after IDAT are written ahead of IEND.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- reading

struct ReadSource {
    const Bytes* file;
    // Never beyond the file's size, so the subtraction in readFromBytes cannot wrap.
    size_t at;
};

void readFromBytes(png_structp png, png_bytep data, size_t length) {
    ReadSource* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to the position, which could overflow.
    // png_error does not return, so no partial copy is made.
    if (length > source->file->size() - source->at) png_error(png, "the file ends here");
    std::memcpy(data, source->file->data() + source->at, length);
    source->at += length;
}

uint8_t highByte(uint16_t sample, int bitDepth) { return bitDepth == 16 ? uint8_t(sample >> 8) : uint8_t(sample); }

// PLTE and tRNS as libpng read them.
void takeColourChunks(png_structp png, png_infop info, PngPicture& picture) {
    // The arrays libpng hands out belong to its structs and go when those are destroyed, so their
    // contents are copied into picture.
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE)
        for (int i = 0; i < entries; ++i)
            picture.palette.insert(picture.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    // Which output counts depends on the colour type: a palette picture gets a list of alphas, the
    // others a single key colour.
    if (!(png_get_tRNS(png, info, &alphas, &alphaCount, &key) & PNG_INFO_tRNS)) return;
    if (picture.colourType == COLOUR_PALETTE)
        picture.paletteAlphas.assign(alphas, alphas + alphaCount);
    else if (picture.colourType == COLOUR_GREY)
        picture.key = {highByte(key->gray, picture.bitDepth)};
    else
        picture.key = {highByte(key->red, picture.bitDepth), highByte(key->green, picture.bitDepth),
                       highByte(key->blue, picture.bitDepth)};
}

// libpng's calls over the whole file, into picture, its pixel bytes and
// their rows (made by the caller, only resized here). Nothing with a
// destructor is made in here: libpng's failures jump back to the setjmp.
bool decodeWithLibpng(const Bytes& file, PngPicture& picture, Bytes& pixels, std::vector<png_bytep>& rows,
                      std::string& error, std::string& warnings) {
    LibpngMessages messages = {{0}, &warnings};
    ReadSource source = {&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, onLibpngError, onLibpngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // The text can be copied into a string here, since libpng is no longer running and no jump
        // can cut the allocation short.
        error = messages.error;
        return false;
    }
    png_set_read_fn(png, &source, readFromBytes);
    // Every size the standard allows, not libpng's default of a million
    // pixels a side: MAX_PIXEL_BYTES bounds what is read.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Reads up to the first IDAT, so the size is known and can be checked before any pixel memory
    // is taken.
    png_read_info(png, info);
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    picture.colourType = png_get_color_type(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    picture.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const uint64_t bytes = checkedPixelBytes(picture.width, picture.height, picture.colourType, picture.bitDepth);
    // Raised as a libpng error so that it takes the same way out as libpng's own: the text is
    // stored and the structs are freed in the branch above.
    if (bytes == 0) png_error(png, "picture too large for the tests");
    takeColourChunks(png, info, picture);
    // Unpacking and interlace handling must be requested before png_read_update_info, which works
    // out the row size from the transformations set so far.
    if (picture.bitDepth < 8) png_set_packing(png);
    if (picture.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = static_cast<size_t>(bytes / picture.height);
    // The row pointers are spaced by stride, so a longer row from libpng would run into the next
    // one or past the buffer. At 2 bits, 5 grey pixels must come to 5 bytes here, not the 2 of the
    // packed form.
    if (png_get_rowbytes(png, info) != stride) png_error(png, "rows of another size than unpacked");
    pixels.resize(static_cast<size_t>(bytes));
    rows.resize(picture.height);
    // Made only after pixels has its final size, since a resize could move the bytes they point
    // to.
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = pixels.data() + y * stride;
    png_read_image(png, rows.data());
    // No info struct is given, because chunksOf takes the chunks behind the pixels from the file.
    // The call still reads on to IEND, so errors there are found.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The ancillary chunks of a walked file with their places.
std::vector<PngChunk> chunksOf(const Bytes& file, const std::vector<PngChunkSpan>& spans) {
    std::vector<PngChunk> chunks;
    bool afterPlte = false, afterIdat = false;
    for (const PngChunkSpan& span : spans) {
        // The flags are updated before the described chunks are skipped, since PLTE and IDAT are
        // themselves skipped. For IHDR, gAMA, PLTE, pHYs, IDAT, tEXt, IEND the list is gAMA before
        // PLTE, pHYs between, tEXt after.
        afterPlte = afterPlte || span.name == "PLTE";
        afterIdat = afterIdat || span.name == "IDAT";
        if (isOneOf(span.name, DESCRIBED_CHUNKS, sizeof DESCRIBED_CHUNKS / sizeof *DESCRIBED_CHUNKS)) continue;
        const PngChunkPlace place =
            afterIdat ? PLACE_AFTER_IDAT : afterPlte ? PLACE_BETWEEN_PLTE_AND_IDAT : PLACE_BEFORE_PLTE;
        // The data starts behind the 4-byte length and the 4-byte name.
        const auto data = file.begin() + static_cast<long>(span.offset + 8);
        chunks.push_back({span.name, Bytes(data, data + span.length), place});
    }
    return chunks;
}

// Spreads the depth's range over 0 to 255: at depth 2 the largest value is 3, so 2 becomes 2 × 255
// / 3 = 170. Samples of 16-bit pictures are already held as one byte and pass unchanged.
uint8_t greyTo8Bits(uint8_t value, int bitDepth) {
    if (bitDepth >= 8) return value;
    return static_cast<uint8_t>(value * 255 / ((1 << bitDepth) - 1));
}

uint32_t le32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

unsigned channelsOf(int colourType) {
    switch (colourType) {
    case COLOUR_GREY: return 1;
    case COLOUR_RGB: return 3;
    case COLOUR_PALETTE: return 1;
    case COLOUR_GREY_ALPHA: return 2;
    case COLOUR_RGBA: return 4;
    }
    // No such colour type. checkedPixelBytes takes the 0 as a refusal, so neither writing nor
    // reading goes on with it.
    return 0;
}

bool operator==(const PngChunk& a, const PngChunk& b) {
    return a.name == b.name && a.data == b.data && a.place == b.place;
}

// Encoding runs only if the preparation succeeded, and a failure yields an empty result rather
// than the part written so far.
Bytes writePng(const PngPicture& picture, const PngWriteSettings& settings) {
    WriteInput input;
    Bytes out;
    if (!prepareWrite(picture, input) || !encodeWithLibpng(picture, settings, input, out)) return Bytes();
    return out;
}

// Stops at the first fault. The spans found before it stay in the result, so a caller can still
// see how far the framing held.
PngChunkWalk walkChunks(const Bytes& file) {
    PngChunkWalk walk = {false, "", {}};
    if (file.size() < 8 || std::memcmp(file.data(), SIGNATURE, 8) != 0) {
        walk.error = "no PNG signature";
        return walk;
    }
    size_t at = 8;
    while (at < file.size()) {
        // 12 bytes are the least a chunk takes: length, name and CRC of 4 each. The check also
        // keeps the subtraction of 12 below from wrapping.
        if (file.size() - at < 12) {
            walk.error = "a chunk's framing is cut at " + std::to_string(at);
            return walk;
        }
        const uint32_t length = be32(file, at);
        // In a file of 45 bytes, a chunk at 8 may hold up to 45 - 8 - 12 = 25 bytes of data, and
        // one at 33 none.
        if (length > MAX_CHUNK_LENGTH || length > file.size() - at - 12) {
            walk.error = "the chunk at " + std::to_string(at) + " runs past the end";
            return walk;
        }
        if (!isChunkName(file, at + 4)) {
            walk.error = "no chunk name at " + std::to_string(at + 4);
            return walk;
        }
        const std::string name(file.begin() + static_cast<long>(at + 4), file.begin() + static_cast<long>(at + 8));
        if (crcOf(file, at + 4, 4 + length) != be32(file, at + 8 + length)) {
            walk.error = "CRC error in " + name + " at " + std::to_string(at);
            return walk;
        }
        walk.spans.push_back({at, name, length});
        // An IHDR with its 13 bytes of data moves the position from 8 to 33.
        at += 12 + length;
        if (name == "IEND") {
            walk.ok = at == file.size();
            if (!walk.ok) walk.error = std::to_string(file.size() - at) + " bytes after IEND";
            return walk;
        }
    }
    // Also reached by a file that is only a signature, for which the loop never runs.
    walk.error = "no IEND";
    return walk;
}

Bytes pngSignature() { return Bytes(SIGNATURE, SIGNATURE + 8); }

// name must have at least four characters, and just the first four are written. Neither the
// letters nor the chunk's place in the file is checked, so a test can build odd files.
void appendChunk(Bytes& file, const std::string& name, const Bytes& data) {
    const size_t at = file.size();
    file.resize(at + 12 + data.size());
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    std::memcpy(file.data() + at + 4, name.data(), 4);
    std::copy(data.begin(), data.end(), file.begin() + static_cast<long>(at + 8));
    // The CRC comes last because it is computed from the name and data now in the file.
    refreshCrc(file, {at, name, length});
}

// Uses the length in span, not the one stored in the file, so the whole chunk must lie within the
// file as span describes it.
void refreshCrc(Bytes& file, const PngChunkSpan& span) {
    const uint32_t crc = crcOf(file, span.offset + 4, 4 + span.length);
    const size_t at = span.offset + 8 + span.length;
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

PngRead readPng(const Bytes& file) {
    PngRead read = {false, "", "", PngPicture()};
    // The walk comes first so that a framing fault is reported in its own words and libpng is not
    // started on such a file.
    const PngChunkWalk walk = walkChunks(file);
    if (!walk.ok) {
        read.error = walk.error;
        return read;
    }
    // Both libpng and the tests' own check of the zlib stream, which
    // libpng reads past in part (a wrong Adler-32, bytes after it) with
    // a warning at most; a failure names each that failed.
    const PngStreamCheck stream = checkPngStream(file);
    Bytes pixels;
    std::vector<png_bytep> rows;
    const bool decoded = decodeWithLibpng(file, read.picture, pixels, rows, read.error, read.warnings);
    if (!stream.ok) read.error += (decoded ? "" : "; ") + std::string("zlib stream: ") + stream.error;
    // After a failure the picture may hold its size and palette, but its samples and chunks are
    // not filled in.
    if (!decoded || !stream.ok) return read;
    PngPicture& picture = read.picture;
    if (picture.bitDepth == 16) {
        // PNG stores 16-bit samples high byte first, so the even positions are the high bytes.
        for (size_t i = 0; i < pixels.size(); i += 2) picture.samples.push_back(pixels[i]);
    } else {
        picture.samples = pixels;
    }
    picture.chunks = chunksOf(file, walk.spans);
    read.ok = true;
    return read;
}

bool isKeptChunk(const std::string& name) {
    return isOneOf(name, KEPT_CHUNKS, sizeof KEPT_CHUNKS / sizeof *KEPT_CHUNKS);
}

Bytes rgbOfPixels(const PngPicture& picture) {
    const unsigned channels = channelsOf(picture.colourType);
    const size_t pixels = size_t(picture.width) * picture.height;
    Bytes rgb;
    rgb.reserve(pixels * 3);
    // Ends early when the samples run out, so the result can be shorter than width × height
    // pixels.
    for (size_t i = 0; i < pixels && (i + 1) * channels <= picture.samples.size(); ++i) {
        const uint8_t* sample = picture.samples.data() + i * channels;
        switch (picture.colourType) {
        case COLOUR_GREY:
        case COLOUR_GREY_ALPHA: {
            const uint8_t v = greyTo8Bits(sample[0], picture.bitDepth);
            rgb.insert(rgb.end(), {v, v, v});
            break;
        }
        case COLOUR_PALETTE: {
            const size_t at = size_t(sample[0]) * 3;
            // Index 5 starts at byte 15 and needs a palette of at least 18 bytes.
            if (at + 3 <= picture.palette.size())
                rgb.insert(rgb.end(), picture.palette.begin() + static_cast<long>(at),
                           picture.palette.begin() + static_cast<long>(at + 3));
            else
                rgb.insert(rgb.end(), {0, 0, 0});
            break;
        }
        // RGB and RGBA both begin with the three colour bytes; a fourth, the alpha, is stepped
        // over by the channel count.
        default: rgb.insert(rgb.end(), sample, sample + 3);
        }
    }
    return rgb;
}

// Every pixel is looked up in the RGB bytes, so the samples must fill the picture.
Bytes bmpOfPixels(const PngPicture& picture) {
    const Bytes rgb = rgbOfPixels(picture);
    // Rounds a row up to a multiple of 4 bytes: 5 pixels are 15 bytes and take 16.
    const size_t stride = (size_t(picture.width) * 3 + 3) / 4 * 4;
    Bytes rows;
    // Testing before the decrement lets an unsigned counter run down to 0 and stop: height 3 gives
    // rows 2, 1, 0.
    for (uint32_t y = picture.height; y-- > 0;) {
        const size_t start = rows.size();
        for (uint32_t x = 0; x < picture.width; ++x) {
            const size_t at = (size_t(y) * picture.width + x) * 3;
            rows.insert(rows.end(), {rgb[at + 2], rgb[at + 1], rgb[at]});
        }
        rows.resize(start + stride, 0);
    }
    return bmpFile(static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height), 24, {}, rows);
}

BmpPixels pixelsOfBmp24(const Bytes& file) {
    BmpPixels pixels = {false, 0, 0, {}};
    // 54 bytes are the file header of 14 and the info header of 40, so all fixed offsets read
    // below lie inside the file.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || le32(file, 14) != 40) return pixels;
    const int32_t width = static_cast<int32_t>(le32(file, 18)), height = static_cast<int32_t>(le32(file, 22));
    const uint16_t bits = static_cast<uint16_t>(file[28] | file[29] << 8);
    // A negative height, which marks a top-down file, is refused, so the rows below can be taken
    // as bottom-up.
    if (width <= 0 || height <= 0 || bits != 24 || le32(file, 30) != 0) return pixels;
    const uint64_t stride = (uint64_t(width) * 3 + 3) / 4 * 4;
    const uint64_t offset = le32(file, 10);
    // Width and height are below 2^31, so the product stays within 64 bits. The size limit is
    // tested first and keeps the sum with the offset small.
    if (stride * uint64_t(height) > MAX_PIXEL_BYTES || offset + stride * uint64_t(height) > file.size())
        return pixels;
    // The last stored row is the top one, so going backwards gives the rows top-down.
    for (int32_t y = height; y-- > 0;) {
        const size_t row = static_cast<size_t>(offset + stride * uint64_t(y));
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = row + size_t(x) * 3;
            pixels.rgb.insert(pixels.rgb.end(), {file[at + 2], file[at + 1], file[at]});
        }
    }
    pixels.ok = true;
    pixels.width = uint32_t(width);
    pixels.height = uint32_t(height);
    return pixels;
}

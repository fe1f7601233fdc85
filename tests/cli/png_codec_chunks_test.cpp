// The chunks png_codec.c's decoder keeps of a file: the nine the batch tool
// copies, and no other. Chunks that libpng does not know and whose names
// say they are safe to copy (a lower-case fourth letter: private ones, or
// registered ones such as vpAg) are the case that matters: with a chunk
// callback set, libpng keeps every such chunk it is not told to drop, and
// holds it in memory however large it is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "png/png_codec.h"
#include "support/bmp_builder.h"

namespace {

struct MemoryPng {
    Bytes bytes;
    size_t next = 0;
};

int writeToMemory(void* context, const uint8_t* data, size_t count) {
    Bytes& bytes = static_cast<MemoryPng*>(context)->bytes;
    bytes.insert(bytes.end(), data, data + count);
    return 0;
}

int readFromMemory(void* context, uint8_t* dest, size_t count) {
    MemoryPng* png = static_cast<MemoryPng*>(context);
    if (count > png->bytes.size() - png->next) return PNG_READ_ENDED;
    memcpy(dest, png->bytes.data() + png->next, count);
    png->next += count;
    return 0;
}

PngChunk chunk(const char* name, const std::string& data, uint8_t place) {
    PngChunk c = {};
    memcpy(c.name, name, 4);
    c.data = reinterpret_cast<uint8_t*>(const_cast<char*>(data.data()));
    c.size = data.size();
    c.place = place;
    return c;
}

// The chunk names of a PNG file in their order, from its own framing.
std::vector<std::string> chunkNamesOf(const Bytes& file) {
    std::vector<std::string> names;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = static_cast<size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        names.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        at += 12 + length;
    }
    return names;
}

const std::string TEXT_BEFORE("Title\0before", 12);
const std::string TEXT_AFTER("Author\0after", 12);
const std::string PRIVATE_DATA = "private";

// An RGB picture of 2 x 2 with a text chunk to keep before and after its
// pixels, and safe-to-copy chunks unknown to libpng among them.
Bytes pictureWithUnknownChunks() {
    const PngChunk before[] = {chunk("tEXt", TEXT_BEFORE, PNG_PLACE_BEFORE_PLTE),
                               chunk("prVt", PRIVATE_DATA, PNG_PLACE_BEFORE_PLTE),
                               chunk("vpAg", PRIVATE_DATA, PNG_PLACE_BEFORE_PLTE)};
    const PngChunk after[] = {chunk("prVt", PRIVATE_DATA, PNG_PLACE_AFTER_IDAT),
                              chunk("tEXt", TEXT_AFTER, PNG_PLACE_AFTER_IDAT)};
    PngForm form = {};
    form.width = 2;
    form.height = 2;
    form.bitDepth = 8;
    form.colourType = PNG_TYPE_RGB;
    form.level = 6;
    const uint8_t rows[2 * 6] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    MemoryPng png;
    PngEncoder* encoder = nullptr;
    int result = pngEncoderOpen(&encoder, &form, before, 3, writeToMemory, &png);
    if (result == PNG_CODEC_OK) result = pngEncoderWriteRows(encoder, rows, 2, 6);
    if (result == PNG_CODEC_OK) result = pngEncoderFinish(encoder, after, 2);
    pngEncoderClose(encoder);
    EXPECT_EQ(result, PNG_CODEC_OK);
    return png.bytes;
}

TEST(PngCodecChunks, UnknownChunksSafeToCopyAreDroppedAndTheKeptOnesKept) {
    MemoryPng png;
    png.bytes = pictureWithUnknownChunks();
    // The file holds what the decoder must drop.
    const std::vector<std::string> written = {"IHDR", "tEXt", "prVt", "vpAg", "IDAT", "prVt", "tEXt", "IEND"};
    ASSERT_EQ(chunkNamesOf(png.bytes), written);

    const PngLimits limits = {1000, 1000, 1u << 20, 100, 1u << 20};
    PngDecoder* decoder = nullptr;
    PngFacts facts;
    uint8_t rows[2 * 6] = {};
    int result = pngDecoderOpen(&decoder, &limits, readFromMemory, &png, &facts);
    if (result == PNG_CODEC_OK) result = pngDecoderReadRows(decoder, rows, 2, 6);
    if (result == PNG_CODEC_OK) result = pngDecoderFinish(decoder);
    ASSERT_EQ(result, PNG_CODEC_OK) << pngDecoderMessage(decoder);
    const PngChunk* kept = nullptr;
    const size_t count = pngDecoderChunks(decoder, &kept);
    std::vector<std::string> names;
    std::vector<std::string> data;
    for (size_t i = 0; i < count; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(kept[i].name), 4);
        data.emplace_back(reinterpret_cast<const char*>(kept[i].data), kept[i].size);
    }
    pngDecoderClose(decoder);
    EXPECT_EQ(names, (std::vector<std::string>{"tEXt", "tEXt"}));
    EXPECT_EQ(data, (std::vector<std::string>{TEXT_BEFORE, TEXT_AFTER}));
    EXPECT_EQ(rows[11], 120);
}

}  // namespace

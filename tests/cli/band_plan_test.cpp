// The cut of a picture into bands: for every shape the batch tool takes
// and any number of threads, the buffers of the bands in flight stay within
// the memory bound and the bands cover the picture; wider rows are refused.
#include <gtest/gtest.h>

#include "cli/band_plan.h"
#include "cli/picture_stream.h"
#include "common/result_codes.h"
#include "support/bmp_builder.h"

namespace {

struct Shape {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    bool topDown;
    BandReading reading;
};

const Shape SHAPES[] = {
    {"24 bits", 24, 0, false, BAND_READ_DIRECT},
    {"24 bits top-down", 24, 0, true, BAND_READ_ROWS},
    {"8 bits", 8, 0, false, BAND_READ_ROWS},
    {"RLE8", 8, 1, false, BAND_READ_RLE8},
    {"16 bits", 16, 0, false, BAND_READ_ROWS},
    {"32 bits", 32, 0, true, BAND_READ_ROWS},
};

int layoutOf(const Shape& shape, int32_t width, int32_t height, BmpLayout* layout) {
    const Bytes head = claimingHead(width, shape.topDown ? -height : height, shape.bits, shape.compression);
    return readBmpLayout(head.data(), 0xFFFFFFFFu, layout);
}

// The layout of a file of the shape that claims to hold every pixel.
BmpLayout layoutOf(const Shape& shape, int32_t width, int32_t height) {
    BmpLayout layout;
    EXPECT_EQ(layoutOf(shape, width, height, &layout), IMG_OK);
    return layout;
}

// The tallest picture of the shape and width that the header check takes
// (its image, and its file of at most 4 GiB, fit 32-bit sizes).
int32_t tallest(const Shape& shape, int32_t width) {
    int32_t taken = 1, refused = 0x7FFFFFFF;
    BmpLayout layout;
    while (refused - taken > 1) {
        const int32_t height = taken + (refused - taken) / 2;
        (layoutOf(shape, width, height, &layout) == IMG_OK ? taken : refused) = height;
    }
    return taken;
}

void expectWithinBound(const BmpLayout& layout, const StreamSettings& settings, const Shape& shape) {
    BandPlan plan;
    ASSERT_EQ(planBands(layout, settings, &plan), IMG_OK);
    EXPECT_EQ(plan.reading, shape.reading);
    EXPECT_GE(plan.threads, 1u);
    EXPECT_LE(plan.threads, settings.threads);
    EXPECT_EQ(plan.slots, 2 * plan.threads + 2);
    const uint64_t inFlight =
        static_cast<uint64_t>(plan.slots) * (plan.pixelBytes + plan.sourceBytes) + plan.chunkBytes;
    EXPECT_LE(inFlight, settings.memoryBytes);
    EXPECT_EQ(plan.pixelBytes, static_cast<uint64_t>(plan.bandRows) * layout.pixelStride);
    const uint64_t sourceRow = plan.reading == BAND_READ_ROWS ? layout.sourceStride : 0;
    EXPECT_EQ(plan.sourceBytes, static_cast<uint64_t>(plan.bandRows) * sourceRow);
    EXPECT_GE(plan.bandRows, 1);
    EXPECT_GE(static_cast<int64_t>(plan.bands) * plan.bandRows, layout.height);
    EXPECT_LT(static_cast<int64_t>(plan.bands - 1) * plan.bandRows, layout.height);
}

}  // namespace

TEST(BandPlan, BuffersOfTheBandsInFlightStayWithinTheMemoryBound) {
    for (const Shape& shape : SHAPES) {
        for (int32_t width : {1, 3, 1000, 65537, 999999, MAX_STREAM_WIDTH}) {
            const int32_t most = tallest(shape, width);
            for (int32_t height : {1, 7, 5000, most}) {
                if (height > most) height = most;
                const BmpLayout layout = layoutOf(shape, width, height);
                for (unsigned threads : {1u, 2u, 3u, 8u, 15u, 64u}) {
                    SCOPED_TRACE(testing::Message() << shape.name << ", " << width << " x " << height << ", "
                                                    << threads << " threads");
                    expectWithinBound(layout, {STREAM_MEMORY_BYTES, threads, 0, 0, 0}, shape);
                }
            }
        }
    }
}

// Rows wider than the tool takes, and rows of which four bands would not
// fit the memory given, are refused; so are the widest rows the format
// allows at each depth, where the products of 32-bit sizes would wrap.
TEST(BandPlan, RowsTooWideForTheBoundAreRefused) {
    struct Case {
        const Shape& shape;
        int32_t width;
        uint32_t memoryBytes;
    } cases[] = {
        {SHAPES[0], MAX_STREAM_WIDTH + 1, STREAM_MEMORY_BYTES},
        {SHAPES[3], 100000000, STREAM_MEMORY_BYTES},
        {SHAPES[1], 10000000, STREAM_MEMORY_BYTES},
        {SHAPES[0], 178956969, STREAM_MEMORY_BYTES},
        {SHAPES[2], 178956969, STREAM_MEMORY_BYTES},
        {SHAPES[3], 178956969, STREAM_MEMORY_BYTES},
        {SHAPES[4], 178956969, STREAM_MEMORY_BYTES},
        {SHAPES[5], 134217727, STREAM_MEMORY_BYTES},
        {SHAPES[5], 1000, 4 * 7000 - 1},  // four 32-bit rows and their image rows: 4 × 7000 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.name << ", width " << c.width << ", memory " << c.memoryBytes);
        BandPlan plan = {};
        plan.bands = -1;
        EXPECT_EQ(planBands(layoutOf(c.shape, c.width, 1), {c.memoryBytes, 4, 0, 0, 0}, &plan), IMG_TOO_WIDE);
        EXPECT_EQ(plan.bands, -1);
    }
    BandPlan plan;
    EXPECT_EQ(planBands(layoutOf(SHAPES[5], 1000, 1), {4 * 7000, 4, 0, 0, 0}, &plan), IMG_OK);
    EXPECT_EQ(plan.threads, 1u);
}

// A PNG output compressed in pieces: its filtered rows, compressed pieces,
// the row and dictionary a band takes over, and a deflate stream a thread
// stay within the bound with the rest, every band but the last holds whole
// pieces, and rows whose one piece a thread cannot hold are refused (the
// picture then goes to libpng's own writer).
TEST(BandPlan, PiecesStayWithinTheMemoryBoundInWholePieces) {
    for (uint32_t channels : {1u, 3u, 4u}) {
        for (int32_t width : {1, 13, 1000, 99999, MAX_STREAM_WIDTH}) {
            for (int32_t height : {5, 4000, 0x7FFFFFFF}) {
                BandShape shape = {BAND_READ_PNG, width, height, static_cast<uint32_t>(width) * 4,
                                   static_cast<uint32_t>(width) * channels};
                shape.filteredRow = 1 + static_cast<uint32_t>(width) * channels;
                for (uint32_t pieceRows : {1u, 3u, (256u << 10) / shape.filteredRow + 1}) {
                    shape.pieceRows = pieceRows;
                    for (unsigned threads : {1u, 3u, 15u, 64u}) {
                        for (int32_t maxRows : {0, 1, 7}) {
                            SCOPED_TRACE(testing::Message() << channels << " channels, " << width << " x " << height
                                                            << ", pieces of " << pieceRows << " rows, " << threads
                                                            << " threads, rows at most " << maxRows);
                            BandPlan plan;
                            const StreamSettings settings = {STREAM_MEMORY_BYTES, threads, maxRows, 0, 0};
                            const int planned = planBands(shape, settings, &plan);
                            const uint64_t onePiece =
                                4 * slotBytes(shape, pieceRows) + pieceWorkBytes(shape, 1);
                            if (onePiece > STREAM_MEMORY_BYTES) {
                                EXPECT_EQ(planned, IMG_TOO_WIDE);
                                continue;
                            }
                            ASSERT_EQ(planned, IMG_OK);
                            EXPECT_LE(plan.slots * slotBytes(shape, static_cast<uint64_t>(plan.bandRows)) +
                                          pieceWorkBytes(shape, plan.threads),
                                      STREAM_MEMORY_BYTES);
                            EXPECT_EQ(plan.pieceRows, pieceRows);
                            EXPECT_GE(static_cast<int64_t>(plan.bands) * plan.bandRows, height);
                            if (plan.bands > 1) {
                                EXPECT_EQ(plan.bandRows % pieceRows, 0u);
                            }
                            const uint32_t bandRows = static_cast<uint32_t>(plan.bandRows);
                            EXPECT_EQ(plan.bandPieces, (bandRows + pieceRows - 1) / pieceRows);
                            EXPECT_EQ(plan.filteredBytes, static_cast<uint64_t>(plan.bandRows) * shape.filteredRow);
                        }
                    }
                }
            }
        }
    }
}

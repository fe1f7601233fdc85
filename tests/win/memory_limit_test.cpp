// Pictures at the memory limit of the 32-bit program, through the real main
// dialog, open and save dialogs: the largest 24-bit picture loads, is
// adjusted and saved; a larger one, and ones whose sizes overflow 32 bits,
// end as a failed load with the open-failure message, and the process's
// memory is back where it was.
//
// The program's buffers for a picture of N pixels (width a multiple of 4):
// the file (3N), the pixels (3N), the baseline pixels (3N), the HSV records
// (24N) and their baseline (24N): 57 bytes a pixel, two of the blocks 24N in
// one piece. The tests run in this test program's own process, whose own
// part is a few megabytes (measured and printed by the search below).
//
// The limit, measured under Wine 8.0 (32-bit prefix, --large-address-aware)
// by DISABLED_FindTheLargestPicture: 8000 × 5120 (40,960,000 pixels, 2.2 GB
// of buffers; 8000 × 5125 after other big pictures). What bounds it is the
// two HSV blocks of 24N, which only fit side by side in the one free range
// above 2 GB (about 1.9 GB); the rest of the address space is in smaller
// pieces. This test program's own part: 14 to 16 MiB committed, 3.9 GB of
// address space reservable at start.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "colour/hsv_buffer.h"
#include "common/result_codes.h"
#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "support/streamed_bmp.h"
#include "ui/preview_window.h"
#include "win/main_dialog_fixture.h"
#include "win/process_memory.h"
#include "win/win_files.h"
#include "win/win_text.h"

namespace {

const uint64_t MIB = 1024 * 1024;
const int32_t LIMIT_WIDTH = 8000;
// The largest height that loads at LIMIT_WIDTH; LIMIT_HEIGHT + 1 does not.
const int32_t LIMIT_HEIGHT = 5120;
// The CI tests stay this many rows (about 28 MB of buffers) on either side,
// clear of small differences in where the system puts its own blocks.
const int32_t MARGIN_ROWS = 64;
// Physical memory the pictures at the limit need: about 2.5 GB of buffers
// touched, with room for the system.
const uint64_t PHYSICAL_NEEDED = 4096 * MIB;

const int HUE = 120, SATURATION = 20, VALUE = -10;

// The pattern's colours as Apply leaves them with the test's settings,
// computed by the colour engine on one row of them.
PatternColours adjustedColours(const PatternColours& colours) {
    const int32_t count = PatternColours::COUNT;
    uint8_t row[PatternColours::COUNT * 3];
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) row[3 * i + c] = colours.bgr[i][c];
    HsvBuffer hsv;
    EXPECT_EQ(hsv.build(row, count, 1), RC_DONE);
    hsv.adjust(HUE, SATURATION, VALUE);
    EXPECT_EQ(hsv.writeTo(row), RC_DONE);
    hsv.release();
    PatternColours adjusted;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) adjusted.bgr[i][c] = row[3 * i + c];
    return adjusted;
}

bool enoughPhysicalMemory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) && status.ullAvailPhys >= PHYSICAL_NEEDED;
}

// An 8-bit picture of width × height whose rows are all index 0, palette
// entry 0 a dark blue.
bool writeHollow8BitBmp(const std::string& path, int32_t width, int32_t height) {
    Bytes palette(256 * 4, 0);
    palette[0] = 90;
    return writeHollowBmp(path, width, height, 8, palette);
}

struct Memory {
    uint64_t committed;
    Reservable reservable;
};

Memory memoryNow() { return {committedBytes(), reservableAddressSpace()}; }

class MemoryLimit : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        setSlider(IDC_HUE, HUE);
        setSlider(IDC_SAT, SATURATION);
        setSlider(IDC_VAL, VALUE);
        clickCheckBox();  // on; nothing to apply yet
    }

    // Browse to a pattern picture of width × height, Apply, Save: true when
    // it loaded, and then the saved file must be the adjusted pattern. The
    // files are removed afterwards, and so is everything the editor holds.
    bool loadAdjustAndSave(int32_t width, int32_t height, std::string* boxText) {
        const std::string input = dir.file("big.bmp");
        const std::string output = dir.file("saved.bmp");
        EXPECT_TRUE(writePatternBmp24(input, width, height, colours));
        SeenBox box;
        Answered browsed = command(IDC_BROWSE, {chooseFile(input), pressButton(IDOK, &box)});
        const bool loaded = editor.preview && editor.preview->image && editor.preview->image->pixels;
        EXPECT_FALSE(browsed.timedOut);
        EXPECT_EQ(loaded, !box.seen) << box.text;
        if (boxText) *boxText = box.text;
        if (loaded) {
            committedWhileLoaded = committedBytes();
            command(IDC_UPDATE);
            Answered saved = command(IDC_SAVE, {chooseFile(output)});
            EXPECT_TRUE(saved.allAnswered);
            EXPECT_TRUE(saved.unexpected.empty());
            EXPECT_EQ(patternFileDifference(output, width, height, adjusted), "") << width << " x " << height;
        }
        editor.releaseAll();
        DeleteFileA(input.c_str());
        DeleteFileA(output.c_str());
        return loaded;
    }

    // A first small picture loads every part of the dialogs involved, so
    // that what they keep for later does not count against the big one.
    void warmUp() {
        ASSERT_EQ(browseToNew("small.bmp", plainBmp24(4, 4, 10, 20, 30)), RC_DONE);
        SeenBox unused;
        command(IDC_SAVE, {chooseFile(dir.file("small-saved.bmp"), &unused)});
        editor.releaseAll();
    }

    const PatternColours colours = mixedColours();
    const PatternColours adjusted = adjustedColours(colours);
    uint64_t committedWhileLoaded = 0;  // by the last picture that loaded
};

// Within a few megabytes: what the dialogs and the heap keep of their own.
void expectMemoryBack(const Memory& before, const Memory& after) {
    EXPECT_LT(after.committed, before.committed + 8 * MIB)
        << before.committed / MIB << " MiB before, " << after.committed / MIB << " MiB after";
    EXPECT_GT(after.reservable.totalBytes + 8 * MIB, before.reservable.totalBytes)
        << before.reservable.totalBytes / MIB << " MiB before, " << after.reservable.totalBytes / MIB << " MiB after";
    EXPECT_GT(after.reservable.largestBytes + 8 * MIB, before.reservable.largestBytes);
}

}  // namespace

TEST_F(MemoryLimit, APictureJustBelowTheLimitLoadsIsAdjustedAndSaved) {
    if (!enoughPhysicalMemory()) GTEST_SKIP() << "needs " << PHYSICAL_NEEDED / MIB << " MiB of free memory";
    warmUp();
    const Memory before = memoryNow();
    std::string boxText;
    EXPECT_TRUE(loadAdjustAndSave(LIMIT_WIDTH, LIMIT_HEIGHT - MARGIN_ROWS, &boxText)) << boxText;
    // All 57 bytes a pixel were really held.
    const uint64_t pixels = static_cast<uint64_t>(LIMIT_WIDTH) * (LIMIT_HEIGHT - MARGIN_ROWS);
    EXPECT_GT(committedWhileLoaded, before.committed + 57 * pixels - 8 * MIB);
    expectMemoryBack(before, memoryNow());
}

// Each picture fails to load with the open-failure message, leaves nothing
// of itself in the editor, and gives all its memory back; a small picture
// loads afterwards.
TEST_F(MemoryLimit, PicturesBeyondTheLimitFailAsALoadAndGiveTheMemoryBack) {
    if (!enoughPhysicalMemory()) GTEST_SKIP() << "needs " << PHYSICAL_NEEDED / MIB << " MiB of free memory";
    warmUp();
    struct Case {
        const char* what;
        int32_t width, height;
        int bits;
    } cases[] = {
        // The HSV records or their baseline cannot be had.
        {"24-bit just above the limit", LIMIT_WIDTH, LIMIT_HEIGHT + MARGIN_ROWS, 24},
        // 178,962,432 pixels: the pixels fit 32 bits, their HSV records
        // (24 bytes a pixel) do not.
        {"8-bit, HSV bytes beyond 32 bits", 16384, 10923, 8},
        // Rows of 196,608 bytes, 12.9 GB in all: refused from the header.
        {"24-bit, pixel bytes beyond 32 bits", 65536, 65536, 24},
    };
    // 画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました (opening the image file failed)
    const std::string openFailed = "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xcc\xb5\xb0\xcc\xdf\xdd\x82\xc9"
                                   "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Memory before = memoryNow();
        std::string boxText;
        if (c.bits == 24 && c.height == LIMIT_HEIGHT + MARGIN_ROWS) {
            EXPECT_FALSE(loadAdjustAndSave(c.width, c.height, &boxText));
        } else {
            const std::string path = dir.file("overflow.bmp");
            if (c.bits == 8) {
                ASSERT_TRUE(writeHollow8BitBmp(path, c.width, c.height));
            } else {
                writeBytes(path, bmpFile(c.width, c.height, 24, {}, Bytes(4096, 7)));
            }
            SeenBox box;
            Answered answered = command(IDC_BROWSE, {chooseFile(path), pressButton(IDOK, &box)});
            EXPECT_TRUE(answered.allAnswered);
            EXPECT_FALSE(answered.timedOut);
            boxText = box.text;
            EXPECT_EQ(editor.hsv, nullptr);
            EXPECT_EQ(editor.baselinePixels, nullptr);
            EXPECT_EQ(editor.baselineHsv, nullptr);
            EXPECT_TRUE(!editor.preview || !editor.preview->image->pixels);
            editor.releaseAll();
            DeleteFileA(path.c_str());
        }
        EXPECT_EQ(boxText, openFailed);
        expectMemoryBack(before, memoryNow());
    }
    EXPECT_EQ(browseToNew("after.bmp", plainBmp24(4, 4, 1, 2, 3)), RC_DONE);
}

// Opt-in (--gtest_also_run_disabled_tests): finds LIMIT_HEIGHT by bisection
// over heights at LIMIT_WIDTH, loading, adjusting and saving each picture,
// and prints it with the memory figures. Needs about 4 GB of memory and a
// few minutes.
TEST_F(MemoryLimit, DISABLED_FindTheLargestPicture) {
    const Memory start = memoryNow();
    warmUp();
    const Memory warm = memoryNow();
    int32_t fits = 256, failsAt = 1;
    uint64_t largestCommit = 0;
    // Doubling until a picture fails, then bisection between the two.
    while (failsAt == 1) {
        if (loadAdjustAndSave(LIMIT_WIDTH, 2 * fits, nullptr)) fits *= 2;
        else failsAt = 2 * fits;
    }
    while (failsAt - fits > 1) {
        const int32_t middle = fits + (failsAt - fits) / 2;
        if (loadAdjustAndSave(LIMIT_WIDTH, middle, nullptr)) {
            fits = middle;
            largestCommit = committedWhileLoaded;
        } else {
            failsAt = middle;
        }
        printf("  %d x %d %s\n", LIMIT_WIDTH, middle, fits == middle ? "fits" : "fails");
    }
    const uint64_t pixels = static_cast<uint64_t>(LIMIT_WIDTH) * fits;
    printf("largest: %d x %d (%llu pixels, %llu MiB of buffers)\n", LIMIT_WIDTH, fits,
           static_cast<unsigned long long>(pixels), static_cast<unsigned long long>(pixels * 57 / MIB));
    printf("at start: committed %llu MiB, reservable %llu MiB (largest block %llu MiB)\n",
           static_cast<unsigned long long>(start.committed / MIB),
           static_cast<unsigned long long>(start.reservable.totalBytes / MIB),
           static_cast<unsigned long long>(start.reservable.largestBytes / MIB));
    printf("after the warm-up: committed %llu MiB, reservable %llu MiB (largest block %llu MiB)\n",
           static_cast<unsigned long long>(warm.committed / MIB),
           static_cast<unsigned long long>(warm.reservable.totalBytes / MIB),
           static_cast<unsigned long long>(warm.reservable.largestBytes / MIB));
    printf("committed with the largest picture loaded: %llu MiB\n",
           static_cast<unsigned long long>(largestCommit / MIB));
    // The limit moves by a few rows with what the process holds already.
    EXPECT_LT(fits > LIMIT_HEIGHT ? fits - LIMIT_HEIGHT : LIMIT_HEIGHT - fits, MARGIN_ROWS / 4);
}

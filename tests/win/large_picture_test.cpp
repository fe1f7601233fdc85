// A picture too large for the memory left: the Browse ends as a failed load
// with the open-failure message, and nothing of the picture stays behind.
// The address space of this 32-bit process is really used up around a spare
// block, so that the picture, its pixels and the baseline pixels still fit
// but its HSV records (24 bytes a pixel) do not.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/result_codes.h"
#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "win/main_dialog_fixture.h"
#include "win/win_text.h"

namespace {

const uint32_t MIB = 1024 * 1024;

// Bytes of the address space not reserved by anything.
uint64_t freeAddressSpace() {
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    uintptr_t address = 0;
    while (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == sizeof region) {
        if (region.State == MEM_FREE) total += region.RegionSize;
        const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

// Reserves every free range of the address space except one spare block of
// spareBytes (and crumbs below 64 KiB); gives it all back when destroyed.
class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(uint32_t spareBytes) {
        reserved.reserve(100000);
        void* spare = VirtualAlloc(nullptr, spareBytes, MEM_RESERVE, PAGE_NOACCESS);
        for (uint32_t size = 1024 * MIB; size >= 64 * 1024;) {
            void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (block)
                reserved.push_back(block);
            else
                size /= 2;
        }
        if (spare) VirtualFree(spare, 0, MEM_RELEASE);
        spareFreed = spare != nullptr;
    }
    ~AddressSpaceSqueeze() {
        for (void* block : reserved) VirtualFree(block, 0, MEM_RELEASE);
    }
    bool ready() const { return spareFreed && !reserved.empty(); }

private:
    std::vector<void*> reserved;
    bool spareFreed = false;
};

// An 8-bit picture of width × height with a grey palette: the file is
// about one byte a pixel, the image three, the HSV records 24.
Bytes bigPicture(int32_t width, int32_t height) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    const uint32_t stride = dibStride(width, 8);
    Bytes rows(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
    return bmpFile(width, height, 8, palette, rows);
}

}  // namespace

using LargePicture = MainDialogTest;

TEST_F(LargePicture, ABrowseWhoseHsvRecordsCannotBeHadFailsAsALoadAndLeavesNothing) {
    // 3000 × 2000: a 6 MB file, 18 MB of pixels, 18 MB of baseline pixels,
    // 144 MB of HSV records, with 96 MB to spare.
    const int32_t width = 3000, height = 2000;
    const std::string path = dir.file("big.bmp");
    writeBytes(path, bigPicture(width, height));
    // A first picture loads every part of the dialogs involved.
    ASSERT_EQ(browseToNew("small.bmp", plainBmp24(2, 2, 0, 0, 255)), RC_DONE);
    editor.previewClosed();

    const uint64_t before = freeAddressSpace();
    SeenBox box;
    Answered answered;
    {
        AddressSpaceSqueeze squeeze(96 * MIB);
        ASSERT_TRUE(squeeze.ready());
        answered = command(IDC_BROWSE, {chooseFile(path), pressButton(IDOK, &box)});
    }
    const uint64_t after = freeAddressSpace();
    EXPECT_TRUE(answered.allAnswered);
    EXPECT_FALSE(answered.timedOut);
    EXPECT_TRUE(answered.unexpected.empty());
    EXPECT_EQ(box.text, cp932(u8"画像ﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました"));
    // Nothing half-made is kept: no preview, no HSV data, no baselines.
    EXPECT_EQ(editor.preview, nullptr);
    EXPECT_EQ(editor.hsv, nullptr);
    EXPECT_EQ(editor.baselinePixels, nullptr);
    EXPECT_EQ(editor.baselineHsv, nullptr);
    // The smallest piece of the picture is its 6 MB file.
    EXPECT_LT(before > after ? before - after : 0, 1ull * MIB);
    // Afterwards Apply has nothing to work on and Save nothing to save.
    command(IDC_UPDATE);
    SeenBox saveBox;
    command(IDC_SAVE, {pressButton(IDOK, &saveBox)});
    EXPECT_EQ(saveBox.text, cp932(u8"画像が読み込まれていません"));

    // With the memory back, the same picture loads.
    EXPECT_EQ(browseTo(path), RC_DONE);
    EXPECT_NE(editor.hsv, nullptr);
    EXPECT_NE(editor.baselineHsv, nullptr);
}

// The preview window for real: created hidden from its template, loaded,
// titled, placed beside its owner, painted, closed through its owner.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "support/bmp_builder.h"
#include "support/bmp_variants.h"
#include "support/temp_dir.h"
#include "ui/preview_window.h"
#include "win/win_text.h"

namespace {

// The owner: a plain popup window that counts WM_PREVIEW_CLOSED and, when
// asked, deletes the preview as the editor does.
struct OwnerState {
    int closedMessages = 0;
    bool deleteOnClose = false;
    PreviewWindow* preview = nullptr;
};
OwnerState ownerState;

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PREVIEW_CLOSED) {
        ++ownerState.closedMessages;
        if (ownerState.deleteOnClose) {
            delete ownerState.preview;
            ownerState.preview = nullptr;
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

const RECT OWNER_RECT = {100, 50, 400, 250};

HWND createOwner() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ownerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TonvaleTestOwner";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "TonvaleTestOwner", "owner", WS_POPUP | WS_VISIBLE, OWNER_RECT.left,
                           OWNER_RECT.top, OWNER_RECT.right - OWNER_RECT.left,
                           OWNER_RECT.bottom - OWNER_RECT.top, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Writes through the ANSI function, so that the name's bytes are code page
// 932 as the program's paths are.
bool writeFileA(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return written == bytes.size();
}

// A 24-bit picture whose every pixel differs from its neighbours.
Bytes patternPixel(int32_t x, int32_t y) {
    return Bytes{static_cast<uint8_t>(x * 40 + 5), static_cast<uint8_t>(y * 50 + 10),
                 static_cast<uint8_t>((x + y) * 30 + 20)};
}
Bytes patternBmp(int32_t width, int32_t height) {
    return bmpFile(width, height, 24, Bytes{}, paddedRows(width, height, 24, patternPixel));
}

// Counts the access violations raised while it lives, also those that the
// platform swallows when they happen inside a window procedure (as Wine and
// Windows do for WM_PAINT).
class AccessViolations {
public:
    AccessViolations() : handler(AddVectoredExceptionHandler(1, count)) { seen = 0; }
    ~AccessViolations() { RemoveVectoredExceptionHandler(handler); }
    AccessViolations(const AccessViolations&) = delete;
    AccessViolations& operator=(const AccessViolations&) = delete;
    static LONG seen;

private:
    static LONG CALLBACK count(EXCEPTION_POINTERS* exception) {
        if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++seen;
        return EXCEPTION_CONTINUE_SEARCH;
    }
    PVOID handler;
};
LONG AccessViolations::seen = 0;

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ownerState = OwnerState{};
        owner = createOwner();
        ASSERT_NE(owner, nullptr);
        preview = new PreviewWindow(GetModuleHandleA(nullptr), owner);
        ownerState.preview = preview;
    }
    void TearDown() override {
        delete ownerState.preview;
        DestroyWindow(owner);
    }
    // Loads a picture written under name in the test's folder.
    int load(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        if (!writeFileA(path, bytes)) return -1;
        return preview->loadImage(path.c_str());
    }

    TempDir dir;
    HWND owner = nullptr;
    PreviewWindow* preview = nullptr;
};

}  // namespace

TEST_F(PreviewWindowTest, IsCreatedHiddenBoundAndOwned) {
    HWND window = preview->dialogWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
    EXPECT_EQ(windowText(window), "");
    EXPECT_EQ(preview->window, window);
    EXPECT_EQ(preview->isDialog, 1);
    EXPECT_EQ(preview->previousProc, nullptr);
    EXPECT_EQ(GetPropA(window, "CPP_CLASS"), static_cast<WindowObject*>(preview));
    EXPECT_EQ(preview->image, nullptr);
    EXPECT_EQ(preview->imageBytes, 0u);
    EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(PreviewWindowTest, ALoadedPictureIsTitledSizedAndPlacedBesideTheOwner) {
    ASSERT_EQ(load("sky.bmp", patternBmp(320, 200)), RC_DONE);
    HWND window = preview->dialogWindow;
    EXPECT_EQ(windowText(window), "Tonvale - Preview [sky.bmp] (320x200)");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(preview->imageBytes, 960u * 200u);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, OWNER_RECT.right);
    EXPECT_EQ(rect.top, OWNER_RECT.top);
    EXPECT_EQ(rect.right - rect.left, 320 + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(rect.bottom - rect.top,
              200 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME));
}

TEST_F(PreviewWindowTest, ImageBytesFollowThePaddedStride) {
    ASSERT_EQ(load("odd.bmp", patternBmp(3, 2)), RC_DONE);
    EXPECT_EQ(preview->imageBytes, 24u);  // rows of 9 bytes padded to 12
    EXPECT_EQ(preview->imageBytes, preview->image->pixelBytes);
}

TEST_F(PreviewWindowTest, APictureWiderThanTheScreenStaysAtItsNaturalSize) {
    const int width = GetSystemMetrics(SM_CXSCREEN) + 300;
    ASSERT_EQ(load("wide.bmp", patternBmp(width, 4)), RC_DONE);
    RECT rect = {};
    GetWindowRect(preview->dialogWindow, &rect);
    EXPECT_EQ(rect.right - rect.left, width + 2 * GetSystemMetrics(SM_CXFRAME));
}

TEST_F(PreviewWindowTest, AFailedLoadStaysHiddenAndKeepsTheImage) {
    EXPECT_EQ(load("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}), RC_CANCELLED);
    EXPECT_FALSE(IsWindowVisible(preview->dialogWindow));
    EXPECT_EQ(windowText(preview->dialogWindow), "");
    ASSERT_NE(preview->image, nullptr);
    EXPECT_EQ(preview->image->pixels, nullptr);
    EXPECT_EQ(preview->imageBytes, 0u);
}

// A preview without pixels, before any load and after a failed one. The
// program keeps it hidden; shown here so that it really paints. The paint
// does not fault, still begins and ends (the window is valid afterwards, so
// no WM_PAINT follows) and draws nothing over what the client area showed.
TEST_F(PreviewWindowTest, APreviewWithoutPixelsPaintsNothingAndIsValidated) {
    HWND window = preview->dialogWindow;
    ShowWindow(window, SW_SHOWNA);
    for (bool failedLoad : {false, true}) {
        SCOPED_TRACE(failedLoad ? "after a failed load" : "before any load");
        if (failedLoad) {
            ASSERT_EQ(load("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}), RC_CANCELLED);
        }
        AccessViolations faults;
        UpdateWindow(window);
        RECT client = {};
        GetClientRect(window, &client);
        ASSERT_GT(client.right, 0);
        ASSERT_GT(client.bottom, 0);
        HDC dc = GetDC(window);
        const COLORREF marker = RGB(0x12, 0x34, 0x56);
        HBRUSH brush = CreateSolidBrush(marker);
        FillRect(dc, &client, brush);
        DeleteObject(brush);

        preview->invalidate();
        UpdateWindow(window);
        EXPECT_EQ(AccessViolations::seen, 0);
        EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "the paint left the window invalid";
        EXPECT_EQ(GetPixel(dc, 0, 0), marker);
        EXPECT_EQ(GetPixel(dc, client.right / 2, client.bottom / 2), marker);
        ReleaseDC(window, dc);
    }
}

TEST_F(PreviewWindowTest, TheNameIsFoundByTheLastBackslashByte) {
    // 表 is 0x95 0x5C in code page 932: its second byte counts as a backslash.
    const std::string path = dir.file("\x95\x5c" "sky.bmp");
    ASSERT_TRUE(writeFileA(path, patternBmp(5, 4)))
        << "cannot create a file with a Japanese name (is the ja_JP.UTF-8 locale installed?)";
    ASSERT_EQ(preview->loadImage(path.c_str()), RC_DONE);
    EXPECT_EQ(windowText(preview->dialogWindow), "Tonvale - Preview [sky.bmp] (5x4)");
}

TEST(PreviewWindowTitle, APathWithoutBackslashIsTheNameAsAWhole) {
    ownerState = OwnerState{};
    HWND owner = createOwner();
    TempDir dir;
    ASSERT_TRUE(writeFileA(dir.file("plain.bmp"), patternBmp(2, 3)));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    PreviewWindow* preview = new PreviewWindow(GetModuleHandleA(nullptr), owner);
    EXPECT_EQ(preview->loadImage("plain.bmp"), RC_DONE);
    EXPECT_EQ(windowText(preview->dialogWindow), "Tonvale - Preview [plain.bmp] (2x3)");
    SetCurrentDirectoryA(previous);
    delete preview;
    DestroyWindow(owner);
}

TEST(PreviewWindowTitle, ALongTitleIsCutToItsFirst259Bytes) {
    ownerState = OwnerState{};
    HWND owner = createOwner();
    // A short folder, so that the whole path stays within 259 bytes.
    const std::string folder = "C:\\tvt" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string name = std::string(236, 'n') + ".bmp";
    const std::string path = folder + "\\" + name;
    ASSERT_LE(path.size(), 259u);
    ASSERT_TRUE(writeFileA(path, patternBmp(3, 2)));
    PreviewWindow* preview = new PreviewWindow(GetModuleHandleA(nullptr), owner);
    EXPECT_EQ(preview->loadImage(path.c_str()), RC_DONE);
    const std::string full = "Tonvale - Preview [" + name + "] (3x2)";
    ASSERT_GT(full.size(), 259u);
    EXPECT_EQ(windowText(preview->dialogWindow), full.substr(0, 259));
    delete preview;
    DestroyWindow(owner);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(PreviewWindowTest, ThePaintedClientAreaShowsThePixelsOneToOne) {
    const int width = 7, height = 5;
    ASSERT_EQ(load("pattern.bmp", patternBmp(width, height)), RC_DONE);
    HWND window = preview->dialogWindow;
    UpdateWindow(window);
    HDC dc = GetDC(window);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Row y from the top is buffer row height - 1 - y.
            const Bytes bgr = patternPixel(x, height - 1 - y);
            EXPECT_EQ(GetPixel(dc, x, y), RGB(bgr[2], bgr[1], bgr[0])) << x << "," << y;
        }
    }
    ReleaseDC(window, dc);
}

// Files whose own headers do not describe the 24-bit pixels the image holds
// (bit fields, a top-down height, a V5 header, RLE8, with runs past the rows'
// ends too): the screen shows the picture, upright.
TEST_F(PreviewWindowTest, EveryKindOfFileIsShownAsItsPicture) {
    for (const char* name : {"info-32-xbgr", "v5-32-bgra", "top-down-24", "top-down-v5-32-bgra", "rle8",
                             "rle8-past-row-ends", "os2v1-8"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(load(std::string(name) + ".bmp", variantFile(name)), RC_DONE);
        HWND window = preview->dialogWindow;
        UpdateWindow(window);
        const Bytes plain = plainVariant(*findVariant(name));
        const int32_t width = variantWidth(), height = variantHeight();
        HDC dc = GetDC(window);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = plain.data() + 54 + (height - 1 - y) * dibStride(width, 24);
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) != RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x])) ++wrong;
        }
        ReleaseDC(window, dc);
        EXPECT_EQ(wrong, 0) << "pixels unlike the picture";
    }
}

TEST_F(PreviewWindowTest, AnInvalidatedWindowRepaintsTheChangedPixels) {
    ASSERT_EQ(load("pattern.bmp", patternBmp(4, 4)), RC_DONE);
    HWND window = preview->dialogWindow;
    UpdateWindow(window);
    // The editor rewrites the pixels in place, then invalidates.
    uint8_t* topLeft = preview->image->pixels + 3 * dibStride(4, 24);
    topLeft[0] = 0x11;
    topLeft[1] = 0x22;
    topLeft[2] = 0x33;
    preview->invalidate();
    UpdateWindow(window);
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x33, 0x22, 0x11));
    ReleaseDC(window, dc);
}

TEST_F(PreviewWindowTest, TheCloseBoxAsksTheOwnerAndDoesNotCloseByItself) {
    ASSERT_EQ(load("sky.bmp", patternBmp(8, 8)), RC_DONE);
    HWND window = preview->dialogWindow;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ownerState.closedMessages, 1);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(PreviewWindowTest, TheOwnersTeardownOnCloseDestroysTheWindow) {
    ASSERT_EQ(load("sky.bmp", patternBmp(8, 8)), RC_DONE);
    HWND window = preview->dialogWindow;
    ownerState.deleteOnClose = true;
    // The system menu's Close arrives as WM_CLOSE.
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(ownerState.closedMessages, 1);
    EXPECT_EQ(ownerState.preview, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

TEST(PreviewWindowTeardown, DestroysTheWindowOfAnUnloadedPreview) {
    HWND owner = createOwner();
    PreviewWindow* preview = new PreviewWindow(GetModuleHandleA(nullptr), owner);
    HWND window = preview->dialogWindow;
    ASSERT_TRUE(IsWindow(window));
    delete preview;
    EXPECT_FALSE(IsWindow(window));
    DestroyWindow(owner);
}

#include "editor/editor.h"

#include <commctrl.h>

#include <cstring>

#include "colour/hsv_buffer.h"
#include "common/error_reporter.h"
#include "common/os.h"
#include "common/path_bytes.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "resource.h"
#include "ui/file_chooser.h"
#include "ui/preview_window.h"

// No constructor: static storage starts every field at zero.
Editor editor;

namespace {

// The texts are code page 932 bytes, the program's ANSI code page; each
// comment shows the text.

// Open dialog: "BMPﾌｧｲﾙ", "*.bmp"
const char OPEN_FILTER[] = "BMP\xcc\xa7\xb2\xd9\0*.bmp\0";
// 画像ﾌｧｲﾙを開く
const char OPEN_TITLE[] = "\x89\xe6\x91\x9c\xcc\xa7\xb2\xd9\x82\xf0\x8a\x4a\x82\xad";
constexpr DWORD OPEN_FLAGS = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
static_assert(OPEN_FLAGS == 0x81004, "the flag word the open dialog has always been given");

// Save dialog: "BMPﾌｧｲﾙ(*.bmp)", "*.bmp"
const char SAVE_FILTER[] = "BMP\xcc\xa7\xb2\xd9(*.bmp)\0*.bmp\0";
// ﾌﾟﾚﾋﾞｭ保存
const char SAVE_TITLE[] = "\xcc\xdf\xda\xcb\xde\xad\x95\xdb\x91\xb6";
constexpr DWORD SAVE_FLAGS = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
static_assert(SAVE_FLAGS == 0x80806, "the flag word the save dialog has always been given");
const char SAVE_EXTENSION[] = "bmp";

struct SliderSetup {
    int id;
    short minimum;
    short maximum;
    int ticFrequency;
    int pageSize;
};

const SliderSetup SLIDERS[] = {
    {IDC_HUE, 0, 359, 18, 18},
    {IDC_SAT, -100, 100, 10, 10},
    {IDC_VAL, -100, 100, 10, 10},
};

}  // namespace

void Editor::init(HWND dialog) {
    mainDialog = dialog;
    reporter = &errorReporter;
    preview = nullptr;
    hsv = nullptr;
    baselinePixels = nullptr;
    baselineHsv = nullptr;
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    setUpSliders();
    releaseAll();
    refreshLabels();
}

// Each slider in turn: range (no redraw), tick frequency, page size,
// position (redrawn).
void Editor::setUpSliders() {
    for (const SliderSetup& slider : SLIDERS) {
        HWND control = GetDlgItem(mainDialog, slider.id);
        SendMessageA(control, TBM_SETRANGE, FALSE, MAKELONG(slider.minimum, slider.maximum));
        SendMessageA(control, TBM_SETTICFREQ, slider.ticFrequency, 0);
        SendMessageA(control, TBM_SETPAGESIZE, 0, slider.pageSize);
        SendMessageA(control, TBM_SETPOS, TRUE, 0);
    }
}

int Editor::sliderPosition(int id) const {
    return static_cast<int>(SendMessageA(GetDlgItem(mainDialog, id), TBM_GETPOS, 0, 0));
}

void Editor::releaseAll() {
    freeBlock(baselineHsv);
    baselineHsv = nullptr;
    freeBlock(baselinePixels);
    baselinePixels = nullptr;
    deletePreview();
    deleteHsv();
}

// The preview's destructor tears it down: frees its image, then unbinds and
// destroys its window.
void Editor::deletePreview() {
    if (!preview) return;
    delete preview;
    preview = nullptr;
}

void Editor::deleteHsv() {
    if (!hsv) return;
    hsv->release();
    delete hsv;
    hsv = nullptr;
}

void Editor::refreshLabels() {
    SetDlgItemInt(mainDialog, IDC_HUE_VALUE, static_cast<UINT>(sliderPosition(IDC_HUE)), FALSE);
    SetDlgItemInt(mainDialog, IDC_SAT_VALUE, static_cast<UINT>(sliderPosition(IDC_SAT)), TRUE);
    SetDlgItemInt(mainDialog, IDC_VAL_VALUE, static_cast<UINT>(sliderPosition(IDC_VAL)), TRUE);
    if (preview) preview->invalidate();
}

int Editor::browse() {
    char path[PATH_BYTES] = {};
    FileChooser chooser(mainDialog, OPEN_FILTER, OPEN_TITLE, OPEN_FLAGS, nullptr);
    const int chosen = chooser.chooseOpen();
    if (chosen == FC_CANCELLED) return RC_CANCELLED;
    if (chosen != FC_OK) return RC_NO_INPUT_PATH;
    strncpy(path, chooser.fileName, sizeof path);

    SetDlgItemTextA(mainDialog, IDC_PATH, path);
    deletePreview();
    preview = new PreviewWindow(instance, mainDialog);
    // A failed load keeps the hidden preview and any earlier HSV data.
    if (preview->loadImage(path) != RC_DONE) return RC_OPEN_IMAGE_FAILED;
    // A picture too large for the baselines or the HSV records ends as a
    // failed load, with nothing of it left behind.
    if (!takeBaselines()) {
        releaseAll();
        return RC_OPEN_IMAGE_FAILED;
    }
    apply();
    refreshLabels();
    return RC_DONE;
}

// Copies the loaded pixels, rebuilds the HSV records from them and copies
// those. False when a buffer cannot be had; what was made stays in the
// fields for releaseAll.
bool Editor::takeBaselines() {
    const DibImage* image = preview->image;
    freeBlock(baselinePixels);
    baselinePixels = allocZeroed(preview->imageBytes);
    if (!baselinePixels) return false;
    memcpy(baselinePixels, image->pixels, preview->imageBytes);

    deleteHsv();
    hsv = new HsvBuffer;
    if (hsv->build(image->pixels, image->width, image->height) != RC_DONE) return false;
    freeBlock(baselineHsv);
    baselineHsv = allocZeroed(hsv->byteSize);
    if (!baselineHsv) return false;
    memcpy(baselineHsv, hsv->records, hsv->byteSize);
    return true;
}

void Editor::apply() {
    if (!preview || !preview->image || !preview->image->pixels || !hsv) return;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    DibImage* image = preview->image;
    if (IsDlgButtonChecked(mainDialog, IDC_HSV_ENABLE) == BST_CHECKED) {
        const int hue = sliderPosition(IDC_HUE);
        const int saturation = sliderPosition(IDC_SAT);
        const int value = sliderPosition(IDC_VAL);
        // Restores pixels and records from the baselines, adjusts and writes
        // back, in one pass with the same results as the separate steps.
        hsv->applyFrom(reinterpret_cast<const HsvPixel*>(baselineHsv), baselinePixels,
                       image->pixels, hue, saturation, value);
    } else {
        memcpy(image->pixels, baselinePixels, preview->imageBytes);
        memcpy(hsv->records, baselineHsv, hsv->byteSize);
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

int Editor::save() {
    if (!preview || !preview->image || !preview->image->pixels) return RC_NO_IMAGE;
    char path[PATH_BYTES] = {};
    FileChooser chooser(mainDialog, SAVE_FILTER, SAVE_TITLE, SAVE_FLAGS, SAVE_EXTENSION);
    const int chosen = chooser.chooseSave(path);
    if (chosen == FC_CANCELLED) return RC_CANCELLED;
    if (chosen != FC_OK) return chosen;
    const int saved = preview->image->save(path);
    return saved == IMG_OK ? RC_DONE : saved;
}

void Editor::previewClosed() { deletePreview(); }

void Editor::close() {
    releaseAll();
    if (mainDialog) {
        EndDialog(mainDialog, 0);
        mainDialog = nullptr;
    }
    instance = nullptr;
}

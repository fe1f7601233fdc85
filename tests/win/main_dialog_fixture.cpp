/*
 * Creates the real main dialog without a modal loop and drives it by messages from the test's own
 * thread. A helper whose action may open a modal box sets up a ModalAnswerer first, because the
 * call does not return until the box is answered, and then checks or returns the outcome. The two
 * builders at the end make plain pictures whose rows can be compared with previewPixels.
 */
#include "win/main_dialog_fixture.h"

#include <commctrl.h>

#include "editor/editor.h"
#include "image/dib_image.h"
#include "resource.h"
#include "ui/main_dialog.h"
#include "ui/preview_window.h"

void MainDialogTest::SetUp() {
    editor.instance = GetModuleHandleA(nullptr);
    dialog = CreateDialogParamA(editor.instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, mainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
}

void MainDialogTest::TearDown() {
    // A null mainDialog means the test has already closed the dialog. The window is destroyed
    // below in either case.
    if (editor.mainDialog) SendMessageA(dialog, WM_CLOSE, 0, 0);
    DestroyWindow(dialog);
}

namespace {

Answered outcome(const ModalAnswerer& answerer) {
    Answered result;
    result.allAnswered = answerer.allAnswered();
    result.timedOut = answerer.timedOut;
    result.unexpected = answerer.unexpected;
    return result;
}

}  // namespace

Answered MainDialogTest::command(int id, std::vector<ModalAnswerer::Step> steps) {
    ModalAnswerer answerer(std::move(steps));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item(id)));
    return outcome(answerer);
}

Answered MainDialogTest::key(UINT virtualKey, std::vector<ModalAnswerer::Step> steps) {
    ModalAnswerer answerer(std::move(steps));
    // Posted, so that it passes through the loop below, where IsDialogMessageA gives keys such as
    // Tab and Enter their dialog meaning. The loop ends once the queue is empty.
    PostMessageA(GetFocus(), WM_KEYDOWN, virtualKey, 1);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return outcome(answerer);
}

void MainDialogTest::focus(int id) {
    // Unlike a bare SetFocus, this also keeps the default button's border right.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(id)), TRUE);
}

int MainDialogTest::browseTo(const std::string& path) {
    ModalAnswerer answerer({chooseFile(path)});
    const int code = editor.browse();
    EXPECT_TRUE(answerer.allAnswered());
    EXPECT_FALSE(answerer.timedOut);
    EXPECT_TRUE(answerer.unexpected.empty());
    return code;
}

int MainDialogTest::browseToNew(const std::string& name, const Bytes& bytes) {
    const std::string path = dir.file(name);
    writeBytes(path, bytes);
    return browseTo(path);
}

void MainDialogTest::setSlider(int id, int position) {
    // Moves the thumb without a WM_HSCROLL, so the dialog is not told.
    SendMessageA(item(id), TBM_SETPOS, TRUE, position);
}

void MainDialogTest::clickCheckBox() { SendMessageA(item(IDC_HSV_ENABLE), BM_CLICK, 0, 0); }

Bytes MainDialogTest::previewPixels() const {
    // No picture gives an empty result, which a comparison reports as a plain mismatch.
    if (!editor.preview || !editor.preview->image || !editor.preview->image->pixels) return Bytes();
    const uint8_t* pixels = editor.preview->image->pixels;
    return Bytes(pixels, pixels + editor.preview->imageBytes);
}

Bytes plainPixels(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t stride = dibStride(width, 24);
    Bytes rows(static_cast<size_t>(stride) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Rows are a stride apart, not 3 * width: at width 3 the stride is 12, so pixel (1, 1)
            // starts at byte 15 and bytes 9 to 11 stay zero as padding.
            uint8_t* pixel = &rows[y * stride + 3 * x];
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
    return rows;
}

Bytes plainBmp24(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
    return bmpFile(width, height, 24, Bytes{}, plainPixels(width, height, blue, green, red));
}

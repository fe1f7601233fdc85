// The real main dialog, created modeless from IDD_MAIN with the program's
// dialog procedure, so that a test can send it commands and keys and look
// at the process-wide editor behind it. Modal boxes that a command opens are
// answered by a ModalAnswerer.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "win/modal_answerer.h"

// What the boxes of one command looked like to the answerer.
struct Answered {
    bool allAnswered = false;
    bool timedOut = false;
    std::vector<std::string> unexpected;
};

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND item(int id) const { return GetDlgItem(dialog, id); }
    // Sends WM_COMMAND with id through the dialog procedure while the steps
    // answer the boxes it opens.
    Answered command(int id, std::vector<ModalAnswerer::Step> steps = {});
    // Posts a key to the focused control and runs the dialog manager's
    // keyboard handling (IsDialogMessageA) until the queue is empty.
    Answered key(UINT virtualKey, std::vector<ModalAnswerer::Step> steps = {});
    // Moves the focus as the dialog manager does.
    void focus(int id);
    // Editor::browse through the real open dialog, choosing path.
    int browseTo(const std::string& path);
    // Writes bytes under name in the test's folder and browses to it.
    int browseToNew(const std::string& name, const Bytes& bytes);
    void setSlider(int id, int position);
    void clickCheckBox();  // as the user does: toggles and notifies
    // The preview image's pixel buffer.
    Bytes previewPixels() const;

    TempDir dir;
    HWND dialog = nullptr;
};

// Whole BMP files of one colour (blue, green, red), 24 bits per pixel.
Bytes plainBmp24(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red);
// A pixel buffer of one colour with zero padding, as the reader makes it.
Bytes plainPixels(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red);

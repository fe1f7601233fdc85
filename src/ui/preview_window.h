// The modeless window, owned by the main dialog, that shows the loaded
// picture 1:1 and owns the DibImage that is adjusted and saved. It does not
// close itself: the close box asks the owner, with WM_PREVIEW_CLOSED, to
// delete it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/window_object.h"

class DibImage;

// Sent (not posted) to the owner when the user closes the preview; wParam
// and lParam are 0. A fixed number, not a registered one.
constexpr UINT WM_PREVIEW_CLOSED = 0xFF10;

class PreviewWindow final : public WindowObject {
public:
    enum { TITLE_BYTES = 260 };

    // Creates the hidden window from IDD_PREVIEW, owned by owner, binds it
    // and gives it the program's icon.
    PreviewWindow(HINSTANCE instance, HWND owner);
    // Frees the image, then unbinds and destroys the window.
    ~PreviewWindow();

    // Loads path into a new image, then titles, sizes, places and shows the
    // window. RC_DONE; RC_CANCELLED when the file does not load (the window
    // stays hidden and keeps the failed image until teardown).
    int loadImage(const char* path);
    // Asks for a repaint of the whole client area, without erasing.
    void invalidate();
    // Draws the pixels unscaled at the top-left of the client area.
    void paint();

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND dialogWindow;   // the modeless dialog made from IDD_PREVIEW
    DibImage* image;     // owned; null before loadImage
    uint32_t imageBytes; // dibStride(width, 24) × height; 0 before a successful load

private:
    void setIcons(HINSTANCE instance);
    void setTitle(const char* path);
    void placeBesideOwner();
    LRESULT onPaint();
    LRESULT onClose();
};

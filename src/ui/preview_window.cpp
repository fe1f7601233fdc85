#include "ui/preview_window.h"

#include <cstdio>
#include <cstring>

#include "common/result_codes.h"
#include "image/dib_image.h"
#include "resource.h"

PreviewWindow::PreviewWindow(HINSTANCE instance, HWND owner)
    : dialogWindow(nullptr), image(nullptr), imageBytes(0) {
    // No creation parameter: the initialisation message finds no object and
    // gets the default; the binding follows here.
    dialogWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PREVIEW), owner,
                                      sharedDialogProc(), 0);
    attach(dialogWindow);
    setIcons(instance);
}

PreviewWindow::~PreviewWindow() {
    if (image) {
        image->release();
        delete image;
        image = nullptr;
    }
    if (dialogWindow) {
        // Unbound first, so the destruction messages never reach this object.
        detach();
        DestroyWindow(dialogWindow);
        dialogWindow = nullptr;
    }
}

void PreviewWindow::setIcons(HINSTANCE instance) {
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    SendMessageA(dialogWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialogWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

int PreviewWindow::loadImage(const char* path) {
    image = new DibImage;
    if (image->load(path) != IMG_OK) return RC_CANCELLED;
    imageBytes = dibStride(image->width, 24) * static_cast<uint32_t>(image->height);
    setTitle(path);
    placeBesideOwner();
    ShowWindow(dialogWindow, SW_SHOW);
    invalidate();
    return RC_DONE;
}

// "Tonvale - Preview [name] (WxH)", cut to TITLE_BYTES - 1 bytes. The name is
// what follows the last byte 0x5C of the path, searched byte by byte: the
// second byte of a double-byte character counts when it is 0x5C.
void PreviewWindow::setTitle(const char* path) {
    const char* lastBackslash = strrchr(path, '\\');
    const char* name = lastBackslash ? lastBackslash + 1 : path;
    char title[TITLE_BYTES] = {};
    snprintf(title, sizeof title, "Tonvale - Preview [%s] (%dx%d)", name,
             static_cast<int>(image->width), static_cast<int>(image->height));
    SetWindowTextA(dialogWindow, title);
}

// The window's top-left corner at the owner's top-right corner, sized so
// the client area holds the picture at 1:1.
void PreviewWindow::placeBesideOwner() {
    RECT ownerRect = {};
    GetWindowRect(GetWindow(dialogWindow, GW_OWNER), &ownerRect);
    const int frameWidth = GetSystemMetrics(SM_CXFRAME);
    const int frameHeight = GetSystemMetrics(SM_CYFRAME);
    MoveWindow(dialogWindow, ownerRect.right, ownerRect.top, image->width + 2 * frameWidth,
               image->height + GetSystemMetrics(SM_CYCAPTION) + 2 * frameHeight, TRUE);
}

void PreviewWindow::invalidate() { InvalidateRgn(dialogWindow, nullptr, FALSE); }

namespace {

// A 40-byte header that describes the image's pixels as they are held (24
// bits, bottom row first, no compression, no colour table), whatever header
// the file had.
BITMAPINFOHEADER pixelsHeader(const DibImage& image) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return header;
}

}  // namespace

void PreviewWindow::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialogWindow, &ps);
    if (image && image->pixels) {
        const BITMAPINFOHEADER header = pixelsHeader(*image);
        StretchDIBits(dc, 0, 0, image->width, image->height, 0, 0, image->width, image->height,
                      image->pixels, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                      SRCCOPY);
    }
    EndPaint(dialogWindow, &ps);
}

LRESULT PreviewWindow::handleMessage(HWND, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_PAINT: return onPaint();
    case WM_CLOSE: return onClose();
    default: return 0;  // the dialog manager's default
    }
}

// Called when the window needs drawing.
LRESULT PreviewWindow::onPaint() {
    paint();
    return 1;
}

// Called when the user closes the window. The owner deletes this object
// before SendMessageA returns, so nothing may touch it afterwards.
LRESULT PreviewWindow::onClose() {
    SendMessageA(GetWindow(dialogWindow, GW_OWNER), WM_PREVIEW_CLOSED, 0, 0);
    return 1;
}

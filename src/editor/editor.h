// The state behind the main dialog and its commands: Browse, Apply, Save,
// the slider number labels, the preview being closed, and teardown. One
// process-wide instance with static storage, so every field is zero at
// start; WinMain stores the module handle, init sets up the rest.
#pragma once

#include <windows.h>

#include <cstdint>

class ErrorReporter;
class HsvBuffer;
class PreviewWindow;

class Editor {
public:
    // For the dialog's initialisation: icons, sliders, empty state, labels.
    void init(HWND dialog);
    // Asks for a file, shows it in a new preview and takes the baselines.
    // RC_DONE, RC_CANCELLED, RC_NO_INPUT_PATH or RC_OPEN_IMAGE_FAILED.
    int browse();
    // Recomputes the preview's pixels from the baselines and, with the check
    // box on, the slider settings. Does not repaint.
    void apply();
    // Shows the three slider positions and repaints the preview.
    void refreshLabels();
    // Writes the preview's pixels to a file the user chooses. RC_DONE,
    // RC_CANCELLED, RC_NO_IMAGE, FC_SAVE_FAILED or the writer's code.
    int save();
    // For WM_PREVIEW_CLOSED: deletes the preview; the HSV data stays.
    void previewClosed();
    // For the dialog's close: frees everything and ends the dialog.
    void close();
    // Frees the baselines, the preview and the HSV buffer.
    void releaseAll();

    HWND mainDialog;
    HINSTANCE instance;
    PreviewWindow* preview;        // owned; null when none
    HsvBuffer* hsv;                // owned; null before the first successful load
    uint8_t* baselineHsv;          // owned; hsv->byteSize bytes of records as built
    uint8_t* baselinePixels;       // owned; preview->imageBytes bytes of pixels as loaded
    const ErrorReporter* reporter; // not owned; the process-wide errorReporter, set by init

private:
    // Each tears its object down, deletes it and sets the pointer to null;
    // nothing when there is none.
    void deletePreview();
    void deleteHsv();
    bool takeBaselines();
    void setUpSliders();
    int sliderPosition(int id) const;
};

// The one editor of the process.
extern Editor editor;

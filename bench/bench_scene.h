// The pictures the benchmark programs time their steps on: the sizes, the
// adjustment of every Apply, and one picture in the program's pipeline with
// the buffers the program keeps for it (Scene), made once per size.
#pragma once

#include <cstdint>
#include <string>

#include "colour/adjustment.h"
#include "support/program_pipeline.h"

struct PictureSize {
    const char* label;
    int32_t width;
    int32_t height;
};

// About 1, 12 and 40 million pixels; the odd widths give rows with padding.
extern const PictureSize SIZES[3];

// The adjustment of every Apply: a turn, more saturation, less value.
extern const Adjustment APPLIED;

class Scene {
public:
    // Makes the picture of size in the pipeline, saved to a file in folder
    // for the steps that read one, replacing the picture of another size;
    // does nothing when it holds that size already. False when the picture
    // cannot be made or saved (it is released then).
    bool prepare(const PictureSize* size, const std::string& folder);
    // Frees the pipeline and removes the files. Safe more than once.
    void release();

    const PictureSize* size = nullptr;
    ProgramPipeline program;
    std::string filePath;
    std::string savePath;
};

// A new folder for the scene's files in the system's temporary folder, named
// after program and the process; empty when it cannot be made.
std::string makeSceneFolder(const char* program);

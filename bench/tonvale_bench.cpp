// tonvale-bench: the engine's passes on 1, 12 and 40 megapixel pictures,
// each against a memcpy of the HSV records (memcpy_hsv), the floor of any
// pass over them. After Google Benchmark's output (in the format its flags
// ask for) it prints each benchmark's median, spread and ratio to memcpy_hsv
// of the same size.
//
//   tonvale-bench [benchmark flags]        five repetitions unless told
//   tonvale-bench --write-picture FILE WIDTH HEIGHT
//                                         writes the benchmarks' picture
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_picture.h"
#include "colour/adjustment.h"
#include "colour/hsv_buffer.h"
#include "colour/row_pass.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "ratio_report.h"
#include "support/program_pipeline.h"

namespace {

struct PictureSize {
    const char* label;
    int32_t width;
    int32_t height;
};

// About 1, 12 and 40 million pixels; the odd widths give rows with padding.
const PictureSize SIZES[] = {{"1Mpx", 1155, 866}, {"12Mpx", 4000, 3000}, {"40Mpx", 7303, 5477}};

// The adjustment of every Apply: a turn, more saturation, less value.
const Adjustment APPLIED = {true, 17, 35, -42};

// One picture in the program's pipeline, with the buffers the program keeps
// for it, made once per size.
struct Scene {
    const PictureSize* size = nullptr;
    ProgramPipeline program;
    std::string filePath;
    std::string savePath;

    void release() {
        program.release();
        if (!filePath.empty()) std::filesystem::remove(filePath);
        if (!savePath.empty()) std::filesystem::remove(savePath);
        size = nullptr;
    }
};

Scene scene;
std::string folder;

// The scene for size, replacing the one of another size.
Scene* sceneFor(const PictureSize* size) {
    if (scene.size == size) return &scene;
    scene.release();
    scene.filePath = folder + "/picture-" + size->label + ".bmp";
    scene.savePath = folder + "/saved-" + size->label + ".bmp";
    DibImage& image = scene.program.image;
    if (!makeVariedPicture(&image, size->width, size->height) || image.save(scene.filePath.c_str()) != IMG_OK ||
        scene.program.takeBaselines() != RC_DONE) {
        scene.release();
        return nullptr;
    }
    scene.size = size;
    return &scene;
}

void benchLoad(benchmark::State& state, Scene& s) {
    for (auto _ : state) {
        DibImage loaded;
        if (loaded.load(s.filePath.c_str()) != IMG_OK) state.SkipWithError("load failed");
        loaded.release();
    }
}

// As the program does after each load: a new buffer, allocated and filled.
void benchBuild(benchmark::State& state, Scene& s) {
    const DibImage& image = s.program.image;
    for (auto _ : state) {
        HsvBuffer fresh;
        if (fresh.build(image.pixels, image.width, image.height) != RC_DONE)
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(fresh.records);
        fresh.release();
    }
}

// build's conversion alone, into records that are already in memory.
void benchRgbToHsvRows(benchmark::State& state, Scene& s) {
    const DibImage& image = s.program.image;
    HsvPixel* records = s.program.hsv.records;
    const uint32_t stride = dibStride(image.width, 24);
    for (auto _ : state) {
        for (int32_t y = 0; y < image.height; ++y)
            rgbRowToHsv(image.pixels + static_cast<size_t>(image.height - 1 - y) * stride,
                        static_cast<uint32_t>(image.width), records + static_cast<size_t>(y) * image.width);
        benchmark::ClobberMemory();
    }
}

void benchMemcpyHsv(benchmark::State& state, Scene& s) {
    for (auto _ : state) {
        memcpy(s.program.hsv.records, s.program.baselineHsv, s.program.hsv.byteSize);
        benchmark::ClobberMemory();
    }
}

// The program's Apply with the check box on, in one pass.
void benchApply(benchmark::State& state, Scene& s) {
    for (auto _ : state) {
        s.program.apply(APPLIED);
        benchmark::ClobberMemory();
    }
}

// The same Apply as four steps: both restores, adjust, writeTo.
void benchApplyInSteps(benchmark::State& state, Scene& s) {
    for (auto _ : state) {
        s.program.applyInSteps(APPLIED);
        benchmark::ClobberMemory();
    }
}

// writeTo on records as adjust leaves them.
void benchWriteTo(benchmark::State& state, Scene& s) {
    s.program.apply(APPLIED);
    for (auto _ : state) {
        s.program.hsv.writeTo(s.program.image.pixels);
        benchmark::ClobberMemory();
    }
}

void benchSave(benchmark::State& state, Scene& s) {
    for (auto _ : state)
        if (s.program.image.save(s.savePath.c_str()) != IMG_OK) state.SkipWithError("save failed");
}

typedef void (*SceneBenchmark)(benchmark::State&, Scene&);

struct Operation {
    const char* name;
    SceneBenchmark run;
};

const Operation OPERATIONS[] = {
    {"load", benchLoad},           {"build", benchBuild},
    {"rgb_to_hsv_rows", benchRgbToHsvRows}, {"memcpy_hsv", benchMemcpyHsv},
    {"apply", benchApply},         {"apply_in_steps", benchApplyInSteps},
    {"writeto", benchWriteTo},     {"save", benchSave},
};

// Registered size by size, so that each size's scene is made once.
void registerBenchmarks() {
    for (const PictureSize& size : SIZES) {
        for (const Operation& op : OPERATIONS) {
            const std::string name = std::string(op.name) + "/" + size.label;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&size, op](benchmark::State& state) {
                                             Scene* s = sceneFor(&size);
                                             if (!s) {
                                                 state.SkipWithError("cannot make the picture");
                                                 for (auto _ : state) {}
                                                 return;
                                             }
                                             op.run(state, *s);
                                             state.counters["Mpx"] = size.width * double(size.height) / 1e6;
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->ComputeStatistics("min", fastestRepetition)
                ->ComputeStatistics("max", slowestRepetition);
        }
    }
}

int writePicture(const char* path, const char* widthText, const char* heightText) {
    DibImage image;
    const int32_t width = atoi(widthText), height = atoi(heightText);
    if (width <= 0 || height <= 0 || !makeVariedPicture(&image, width, height)) {
        fprintf(stderr, "tonvale-bench: cannot make a %s x %s picture\n", widthText, heightText);
        return 1;
    }
    const int saved = image.save(path);
    image.release();
    if (saved != IMG_OK) {
        fprintf(stderr, "tonvale-bench: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--write-picture") == 0) return writePicture(argv[2], argv[3], argv[4]);

    // Five repetitions unless the command line says otherwise (later flags win).
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, repetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    folder = (std::filesystem::temp_directory_path() / ("tonvale-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    registerBenchmarks();
    // The library's own display for the flags given, with the ratio table.
    RatioReport report(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&report);
    report.printSummary();
    scene.release();
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}

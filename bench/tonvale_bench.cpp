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

#include "bench_picture.h"
#include "bench_scene.h"
#include "bench_steps.h"
#include "common/result_codes.h"
#include "image/dib_image.h"
#include "ratio_report.h"

namespace {

Scene scene;
std::string folder;

// One benchmark: op's step on the scene of size, each iteration timed.
void runOperation(benchmark::State& state, const PictureSize& size, const Operation& op) {
    if (!scene.prepare(&size, folder)) {
        state.SkipWithError("cannot make the picture");
        for (auto _ : state) {}
        return;
    }
    if (op.prepare) op.prepare(scene);
    for (auto _ : state)
        if (!op.step(scene)) {
            state.SkipWithError(op.failure);
            break;
        }
    state.counters["Mpx"] = size.width * double(size.height) / 1e6;
}

// Registered size by size, so that each size's scene is made once.
void registerBenchmarks() {
    for (const PictureSize& size : SIZES) {
        for (const Operation& op : OPERATIONS) {
            const std::string name = std::string(op.name) + "/" + size.label;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&size, &op](benchmark::State& state) { runOperation(state, size, op); })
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

    folder = makeSceneFolder("tonvale-bench");
    if (folder.empty()) {
        fprintf(stderr, "tonvale-bench: cannot make a folder for the pictures\n");
        return 1;
    }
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

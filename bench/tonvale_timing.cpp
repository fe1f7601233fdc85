// tonvale-timing: the benchmarks of tonvale-bench for a build without Google
// Benchmark (the 32-bit Windows build, run under Wine): the same steps and
// names, each benchmark's iterations timed together as one repetition,
// five repetitions unless told, and the same ratio table after them.
//
//   tonvale-timing [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//                  [--benchmark_min_time=SECONDS]
//
// As in Google Benchmark, the filter picks the names it finds a match in,
// and a repetition runs as many iterations as reach the minimum time (0.5 s
// unless told; 0 gives one iteration). Exit status: 0 when every benchmark
// chosen ran, 1 when one failed or none matched, 2 on a bad flag.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "bench_steps.h"
#include "ratio_table.h"

namespace {

struct TimingOptions {
    std::string filterText = ".";
    std::regex filter{"."};
    long repetitions = 5;
    double minSeconds = 0.5;
};

// std::regex reports a bad pattern only by throwing: the one exception the
// program catches.
bool readFilter(const char* text, TimingOptions* options) {
    try {
        options->filter = std::regex(text);
    } catch (const std::regex_error&) {
        return false;
    }
    options->filterText = text;
    return true;
}

bool readRepetitions(const char* text, TimingOptions* options) {
    char* end = nullptr;
    options->repetitions = strtol(text, &end, 10);
    return *text && !*end && options->repetitions > 0;
}

bool readMinTime(const char* text, TimingOptions* options) {
    char* end = nullptr;
    options->minSeconds = strtod(text, &end);
    return *text && !*end && options->minSeconds >= 0;
}

struct Flag {
    const char* prefix;
    bool (*read)(const char* value, TimingOptions* options);
};

const Flag FLAGS[] = {
    {"--benchmark_filter=", readFilter},
    {"--benchmark_repetitions=", readRepetitions},
    {"--benchmark_min_time=", readMinTime},
};

// False, naming the flag, on one it does not take or a bad value.
bool readOptions(int argc, char** argv, TimingOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const Flag* matched = nullptr;
        for (const Flag& flag : FLAGS)
            if (strncmp(argv[i], flag.prefix, strlen(flag.prefix)) == 0) matched = &flag;
        if (!matched || !matched->read(argv[i] + strlen(matched->prefix), options)) {
            fprintf(stderr, "tonvale-timing: bad flag %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

// Seconds taken by iterations steps of op; negative when one failed.
double timeIterations(const Operation& op, Scene& scene, long long iterations) {
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < iterations; ++i)
        if (!op.step(scene)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As Google Benchmark finds them: from one iteration up, at most ten times
// more each round, until a round takes the minimum time. 0 when a step failed.
long long iterationsFor(const Operation& op, Scene& scene, double minSeconds) {
    long long iterations = 1;
    for (;;) {
        const double seconds = timeIterations(op, scene, iterations);
        if (seconds < 0) return 0;
        if (seconds >= minSeconds || iterations >= 1000000000) return iterations;
        const double grow = seconds > 0 ? minSeconds * 1.4 / seconds : 10;
        iterations = static_cast<long long>(iterations * (grow < 10 ? grow : 10)) + 1;
    }
}

// The repetitions of one benchmark in ms per iteration, each printed as it
// ends; empty when a step failed.
std::vector<double> repetitionsOf(const std::string& name, const Operation& op, Scene& scene,
                                  const TimingOptions& options) {
    std::vector<double> repetitionsMs;
    if (op.prepare) op.prepare(scene);
    const long long iterations = iterationsFor(op, scene, options.minSeconds);
    for (long r = 0; iterations > 0 && r < options.repetitions; ++r) {
        const double seconds = timeIterations(op, scene, iterations);
        if (seconds < 0) return {};
        repetitionsMs.push_back(seconds * 1e3 / static_cast<double>(iterations));
        printf("%-28s %10.3f ms %10lld iterations\n", name.c_str(), repetitionsMs.back(), iterations);
        fflush(stdout);
    }
    return repetitionsMs;
}

// Runs every benchmark the filter chooses, size by size so that each size's
// scene is made once; the number that failed, or -1 when none was chosen.
int runBenchmarks(const TimingOptions& options, const std::string& folder, std::vector<std::string>* order,
                  std::map<std::string, RatioRow>* rows) {
    Scene scene;
    int chosen = 0, failed = 0;
    for (const PictureSize& size : SIZES) {
        for (const Operation& op : OPERATIONS) {
            const std::string name = std::string(op.name) + "/" + size.label;
            if (!std::regex_search(name, options.filter)) continue;
            ++chosen;
            const char* failure = "cannot make the picture";
            RatioRow row;
            if (scene.prepare(&size, folder)) {
                failure = op.failure;
                if (rowOfRepetitions(repetitionsOf(name, op, scene, options), &row)) {
                    order->push_back(name);
                    (*rows)[name] = row;
                    continue;
                }
            }
            fprintf(stderr, "%s: %s\n", name.c_str(), failure);
            ++failed;
        }
    }
    scene.release();
    return chosen ? failed : -1;
}

}  // namespace

int main(int argc, char** argv) {
    TimingOptions options;
    if (!readOptions(argc, argv, &options)) return 2;
    const std::string folder = makeSceneFolder("tonvale-timing");
    if (folder.empty()) {
        fprintf(stderr, "tonvale-timing: cannot make a folder for the pictures\n");
        return 1;
    }
    std::vector<std::string> order;
    std::map<std::string, RatioRow> rows;
    const int failed = runBenchmarks(options, folder, &order, &rows);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    printRatioTable(std::cout, order, rows);
    if (failed < 0) fprintf(stderr, "tonvale-timing: no benchmark matches %s\n", options.filterText.c_str());
    return failed == 0 ? 0 : 1;
}

// The steps the benchmark programs time, each one iteration of the benchmark
// OPERATION/SIZE on the scene of that size. tonvale-bench runs them under
// Google Benchmark and tonvale-timing with its own clock, so that both time
// the same code.
#pragma once

#include "bench_scene.h"

struct Operation {
    const char* name;
    // Run once before the timed iterations, or null.
    void (*prepare)(Scene&);
    // One iteration; false when it failed, with failure saying what.
    bool (*step)(Scene&);
    const char* failure;
};

extern const Operation OPERATIONS[10];

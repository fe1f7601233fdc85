// The display reporter that --benchmark_format chooses (the console table,
// json or csv), with the ratio table (ratio_table.h) after it: every call is
// passed on to that reporter unchanged, and the real times it is given are
// kept.
//
// The times come from the repetitions when the display gets them, and from
// the median, min and max aggregates when it gets only aggregates
// (--benchmark_report_aggregates_only, --benchmark_display_aggregates_only).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ratio_table.h"

class RatioReport : public benchmark::BenchmarkReporter {
public:
    // display stays owned by the caller.
    explicit RatioReport(benchmark::BenchmarkReporter* display);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Prints the table after the console table on standard output; with
    // json or csv there it goes to standard error, leaving that output
    // whole. Prints nothing when no benchmark ran.
    void printSummary() const;

private:
    struct Timing {
        std::vector<double> repetitionsMs;
        std::map<std::string, double> aggregatesMs;  // "median", "min", "max"
        long long aggregatedRepetitions = 0;
    };

    void keep(const Run& run);
    std::ostream& summaryStream() const;

    benchmark::BenchmarkReporter* display;
    std::vector<std::string> order;  // names as first reported
    std::map<std::string, Timing> timings;
};

// A console reporter that also keeps every repetition's real time, and after
// the table prints each benchmark's median, its spread (fastest and slowest
// repetition) and its ratio to the memcpy_hsv benchmark of the same picture
// size from the same run. Benchmark names are OPERATION/SIZE.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the summary to standard output.
    void printSummary() const;

private:
    std::vector<std::string> order;                      // names as first reported
    std::map<std::string, std::vector<double>> timesMs;  // per repetition
};

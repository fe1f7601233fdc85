#include "ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "apply/12Mpx" -> "12Mpx"; the whole name when it has no '/'.
std::string sizeOf(const std::string& name) {
    const size_t slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string withoutTimeSuffix(const std::string& name) {
    const size_t suffix = name.find("/real_time");
    return suffix == std::string::npos ? name : name.substr(0, suffix);
}

}  // namespace

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        const std::string name = withoutTimeSuffix(run.benchmark_name());
        if (!timesMs.count(name)) order.push_back(name);
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        timesMs[name].push_back(seconds * 1e3);
    }
}

void RatioReport::printSummary() const {
    printf("\n%-28s %10s %10s %10s %5s %12s\n", "benchmark", "median ms", "min ms", "max ms", "runs",
           "x memcpy_hsv");
    for (const std::string& name : order) {
        const std::vector<double>& times = timesMs.at(name);
        const double mid = median(times);
        const auto range = std::minmax_element(times.begin(), times.end());
        printf("%-28s %10.2f %10.2f %10.2f %5zu", name.c_str(), mid, *range.first, *range.second,
               times.size());
        const auto floor = timesMs.find("memcpy_hsv/" + sizeOf(name));
        if (floor != timesMs.end())
            printf(" %12.2f", mid / median(floor->second));
        printf("\n");
    }
}

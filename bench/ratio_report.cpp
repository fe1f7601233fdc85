#include "ratio_report.h"

#include <algorithm>
#include <cstdio>

double fastestRepetition(const std::vector<double>& times) {
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

double slowestRepetition(const std::vector<double>& times) {
    return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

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

// The name without "/real_time" and without an aggregate's "_median".
std::string tableName(const benchmark::BenchmarkReporter::Run& run) {
    benchmark::BenchmarkName name = run.run_name;
    name.time_type.clear();
    return name.str();
}

// One line of the table.
struct Row {
    double medianMs, minMs, maxMs;
    long long runs;
};

bool rowOf(const std::map<std::string, double>& aggregates, long long repetitions, Row* row) {
    const auto mid = aggregates.find("median"), low = aggregates.find("min"), high = aggregates.find("max");
    if (mid == aggregates.end() || low == aggregates.end() || high == aggregates.end()) return false;
    *row = {mid->second, low->second, high->second, repetitions};
    return true;
}

bool rowOf(const std::vector<double>& repetitions, Row* row) {
    if (repetitions.empty()) return false;
    *row = {median(repetitions), fastestRepetition(repetitions), slowestRepetition(repetitions),
            static_cast<long long>(repetitions.size())};
    return true;
}

}  // namespace

RatioReport::RatioReport(benchmark::BenchmarkReporter* display) : display(display) {}

bool RatioReport::ReportContext(const Context& context) { return display->ReportContext(context); }

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    display->ReportRuns(runs);
    for (const Run& run : runs)
        if (!run.error_occurred) keep(run);
}

void RatioReport::Finalize() { display->Finalize(); }

// A time aggregate's accumulated time is scaled so that dividing it by its
// iterations gives the time of one iteration, as for a repetition.
void RatioReport::keep(const Run& run) {
    const bool aggregate = run.run_type == Run::RT_Aggregate;
    if (aggregate && run.aggregate_unit != benchmark::kTime) return;
    const std::string name = tableName(run);
    if (!timings.count(name)) order.push_back(name);
    Timing& timing = timings[name];
    const double ms = run.real_accumulated_time / static_cast<double>(run.iterations) * 1e3;
    if (!aggregate) {
        timing.repetitionsMs.push_back(ms);
        return;
    }
    timing.aggregatesMs[run.aggregate_name] = ms;
    timing.aggregatedRepetitions = run.repetitions;
}

std::ostream& RatioReport::summaryStream() const {
    const bool consoleTable = dynamic_cast<benchmark::ConsoleReporter*>(display) != nullptr;
    return consoleTable ? display->GetOutputStream() : display->GetErrorStream();
}

void RatioReport::printSummary() const {
    std::map<std::string, Row> rows;
    for (const std::string& name : order) {
        const Timing& timing = timings.at(name);
        Row row;
        if (rowOf(timing.repetitionsMs, &row) || rowOf(timing.aggregatesMs, timing.aggregatedRepetitions, &row))
            rows[name] = row;
    }
    if (rows.empty()) return;
    std::ostream& out = summaryStream();
    char line[160];
    snprintf(line, sizeof line, "\n%-28s %10s %10s %10s %5s %12s\n", "benchmark", "median ms", "min ms",
             "max ms", "runs", "x memcpy_hsv");
    out << line;
    for (const std::string& name : order) {
        if (!rows.count(name)) continue;
        const Row& row = rows.at(name);
        snprintf(line, sizeof line, "%-28s %10.2f %10.2f %10.2f %5lld", name.c_str(), row.medianMs, row.minMs,
                 row.maxMs, row.runs);
        out << line;
        const auto floor = rows.find("memcpy_hsv/" + sizeOf(name));
        if (floor != rows.end()) {
            snprintf(line, sizeof line, " %12.2f", row.medianMs / floor->second.medianMs);
            out << line;
        }
        out << "\n";
    }
    out.flush();
}

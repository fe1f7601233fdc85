/*
 * Passes each reporter call on to the chosen display and keeps the real times from the runs for a
 * closing table. ReportRuns may come many times, each adding to timings under the benchmark's
 * name; printSummary then turns what has gathered into rows, so it belongs after the last run.
 */
#include "ratio_report.h"

namespace {

// The name without "/real_time" and without an aggregate's "_median".
std::string tableName(const benchmark::BenchmarkReporter::Run& run) {
    benchmark::BenchmarkName name = run.run_name;
    name.time_type.clear();
    return name.str();
}

bool rowOfAggregates(const std::map<std::string, double>& aggregates, long long repetitions, RatioRow* row) {
    const auto mid = aggregates.find("median"), low = aggregates.find("min"), high = aggregates.find("max");
    // All three are needed: with one missing, the benchmark gets no row.
    if (mid == aggregates.end() || low == aggregates.end() || high == aggregates.end()) return false;
    *row = {mid->second, low->second, high->second, repetitions};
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
    // Aggregates that aren't times, such as the coefficient of variation, would make no sense as
    // milliseconds.
    if (aggregate && run.aggregate_unit != benchmark::kTime) return;
    const std::string name = tableName(run);
    // Has to come before timings[name], which inserts the name and would make it look known.
    if (!timings.count(name)) order.push_back(name);
    Timing& timing = timings[name];
    // Accumulated time is in seconds over all iterations: 0.5 s over 100 iterations gives 5 ms.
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
    std::map<std::string, RatioRow> rows;
    for (const std::string& name : order) {
        const Timing& timing = timings.at(name);
        RatioRow row;
        // Repetitions win when both kinds were reported; aggregates are tried only when those give
        // no row.
        if (rowOfRepetitions(timing.repetitionsMs, &row) ||
            rowOfAggregates(timing.aggregatesMs, timing.aggregatedRepetitions, &row))
            rows[name] = row;
    }
    printRatioTable(summaryStream(), order, rows);
}

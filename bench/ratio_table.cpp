/*
 * Reduces each benchmark's repetition times to a row and prints the rows as text columns, the last
 * a ratio of medians. rowOfRepetitions builds a row from the three statistics; printRatioTable
 * then looks rows up by name, in the order its caller gives.
 */
#include "ratio_table.h"

#include <algorithm>
#include <cstdio>

namespace {

// "apply/12Mpx" -> "12Mpx"; the whole name when it has no '/'.
std::string sizeOf(const std::string& name) {
    const size_t slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives
    // 2.5. values must not be empty, which rowOfRepetitions checks before it calls.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double fastestRepetition(const std::vector<double>& times) {
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

double slowestRepetition(const std::vector<double>& times) {
    return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

bool rowOfRepetitions(const std::vector<double>& repetitionsMs, RatioRow* row) {
    if (repetitionsMs.empty()) return false;
    *row = {medianOf(repetitionsMs), fastestRepetition(repetitionsMs), slowestRepetition(repetitionsMs),
            static_cast<long long>(repetitionsMs.size())};
    return true;
}

void printRatioTable(std::ostream& out, const std::vector<std::string>& order,
                     const std::map<std::string, RatioRow>& rows) {
    if (rows.empty()) return;
    char line[160];
    snprintf(line, sizeof line, "\n%-28s %10s %10s %10s %5s %12s\n", "benchmark", "median ms", "min ms",
             "max ms", "runs", "x memcpy_hsv");
    out << line;
    for (const std::string& name : order) {
        if (!rows.count(name)) continue;
        const RatioRow& row = rows.at(name);
        snprintf(line, sizeof line, "%-28s %10.2f %10.2f %10.2f %5lld", name.c_str(), row.medianMs, row.minMs,
                 row.maxMs, row.runs);
        out << line;
        // apply/12Mpx is divided by memcpy_hsv/12Mpx, so 30 ms over 10 ms prints 3.00; without
        // that row the line ends after the runs.
        const auto floor = rows.find("memcpy_hsv/" + sizeOf(name));
        if (floor != rows.end()) {
            snprintf(line, sizeof line, " %12.2f", row.medianMs / floor->second.medianMs);
            out << line;
        }
        out << "\n";
    }
    out.flush();
}

// The ratio table that the benchmark programs print after their runs: each
// benchmark's median, its spread (fastest and slowest repetition) and its
// ratio to the memcpy_hsv benchmark of the same picture size from the same
// run. Benchmark names are OPERATION/SIZE.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

// One line of the table.
struct RatioRow {
    double medianMs, minMs, maxMs;
    long long runs;
};

double medianOf(std::vector<double> values);
double fastestRepetition(const std::vector<double>& times);
double slowestRepetition(const std::vector<double>& times);

// The row of one benchmark's repetitions; false when there are none.
bool rowOfRepetitions(const std::vector<double>& repetitionsMs, RatioRow* row);

// The table of the rows named in order (names without a row are left out).
// Prints nothing when rows is empty.
void printRatioTable(std::ostream& out, const std::vector<std::string>& order,
                     const std::map<std::string, RatioRow>& rows);

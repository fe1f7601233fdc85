#!/usr/bin/env python3
"""tonvale-bench with Google Benchmark's output flags, on two tiny benchmarks.

Checks that json and csv on standard output parse and hold each run once,
that --benchmark_out writes the file it names, and that the ratio table
follows the console table, goes to standard error beside json or csv, and
holds the same medians, spreads and ratios as the json, also when only
aggregates are reported.

    bench_output_test.py PATH/tonvale-bench
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
from ratio_table import TABLE_HEADER, rows_after_header

BENCH = sys.argv[1]
NAMES = ["memcpy_hsv/1Mpx", "writeto/1Mpx"]
QUICK = ["--benchmark_filter=^(memcpy_hsv|writeto)/1Mpx/", "--benchmark_min_time=0.001"]


def run(*flags):
    done = subprocess.run([BENCH, *QUICK, *flags], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"tonvale-bench {' '.join(flags)} failed:\n{done.stderr}")
    return done.stdout, done.stderr


def check(condition, what, output=""):
    if not condition:
        sys.exit(f"FAILED: {what}\n{output}")


def ratio_table(text):
    """The table's rows by name: (median, min, max, runs, ratio)."""
    rows = rows_after_header(text)
    check(rows is not None, "a ratio table", text)
    check(sorted(rows) == sorted(NAMES), f"one table row for each of {NAMES}", text)
    return rows


def runs_of_json(text):
    report = json.loads(text)["benchmarks"]
    keys = [(r["name"], r["run_type"], r.get("repetition_index"), r.get("aggregate_name")) for r in report]
    check(len(keys) == len(set(keys)), "each run once in the json", text)
    return report


def check_table_matches_json(table, report, repetitions):
    """The json's median, min and max aggregates, rounded as the table shows them."""
    aggregates = {(r["run_name"].replace("/real_time", ""), r["aggregate_name"]): r["real_time"]
                  for r in report if r["run_type"] == "aggregate"}
    for name in NAMES:
        median, low, high, runs, ratio = table[name]
        check(runs == repetitions, f"{name}: {repetitions} runs in the table")
        for shown, aggregate in ((median, "median"), (low, "min"), (high, "max")):
            check(abs(shown - aggregates[(name, aggregate)]) <= 0.006, f"{name}: the table's {aggregate}")
        floor = aggregates[("memcpy_hsv/1Mpx", "median")]
        check(abs(ratio - aggregates[(name, "median")] / floor) <= 0.006, f"{name}: the ratio to memcpy_hsv")


def json_on_stdout():
    out, err = run("--benchmark_format=json", "--benchmark_repetitions=3")
    report = runs_of_json(out)
    for name in NAMES:
        indexes = sorted(r["repetition_index"] for r in report
                         if r["run_type"] == "iteration" and r["run_name"] == name + "/real_time")
        check(indexes == [0, 1, 2], f"{name}: each of 3 repetitions once", out)
    check_table_matches_json(ratio_table(err), report, 3)


def csv_on_stdout():
    out, err = run("--benchmark_format=csv", "--benchmark_repetitions=1")
    names = [row["name"] for row in csv.DictReader(io.StringIO(out))]
    check(sorted(names) == sorted(n + "/real_time" for n in NAMES), "each run once in the csv", out)
    ratio_table(err)


def console_table_then_ratio_table_and_a_json_file(folder):
    path = os.path.join(folder, "runs.json")
    out, _ = run("--benchmark_repetitions=2", "--benchmark_out=" + path, "--benchmark_out_format=json")
    lines = out.splitlines()
    for name in NAMES:
        check(sum(line.split()[:1] == [name + "/real_time"] for line in lines) == 2,
              f"{name}: each of 2 repetitions once in the console table", out)
    check(out.rfind("/real_time") < TABLE_HEADER.search(out).start(), "the ratio table after the console table", out)
    with open(path) as file:
        check_table_matches_json(ratio_table(out), runs_of_json(file.read()), 2)


def aggregates_only(folder):
    out, _ = run("--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true")
    check("/real_time " not in out, "no repetitions shown with report_aggregates_only", out)
    table = ratio_table(out)
    check(all(table[name][3] == 3 for name in NAMES), "3 runs each from the aggregates", out)

    path = os.path.join(folder, "all.json")
    out, _ = run("--benchmark_repetitions=3", "--benchmark_display_aggregates_only=true",
                 "--benchmark_out=" + path, "--benchmark_out_format=json")
    check("/real_time " not in out, "no repetitions shown with display_aggregates_only", out)
    with open(path) as file:
        report = runs_of_json(file.read())
    check(sum(r["run_type"] == "iteration" for r in report) == 6, "every repetition in the file")
    check_table_matches_json(ratio_table(out), report, 3)


with tempfile.TemporaryDirectory() as folder:
    json_on_stdout()
    csv_on_stdout()
    console_table_then_ratio_table_and_a_json_file(folder)
    aggregates_only(folder)
print("tonvale-bench output: json, csv, --benchmark_out and aggregates-only all as expected")

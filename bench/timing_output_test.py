#!/usr/bin/env python3
"""tonvale-timing on two tiny benchmarks, one iteration a repetition.

Checks that each chosen benchmark runs its repetitions and no other does,
that the ratio table holds the median, fastest and slowest of the
repetitions printed and each median's ratio to memcpy_hsv, and the exit
status of a filter that matches nothing and of bad flags.

    timing_output_test.py PATH/tonvale-timing [EMULATOR...]
"""
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
from ratio_table import TABLE_HEADER, rows_after_header

PROGRAM = sys.argv[2:] + sys.argv[1:2]
NAMES = ["memcpy_hsv/1Mpx", "writeto/1Mpx"]
REPETITION = re.compile(r"^(\S+) +([\d.]+) ms +(\d+) iterations$", re.M)

# Flags and the exit status they give.
REFUSED = [
    (["--benchmark_filter=^nothing$"], 1),
    (["--benchmark_filter=("], 2),
    (["--benchmark_repetitions=0"], 2),
    (["--benchmark_min_time=soon"], 2),
    (["--benchmark_format=json"], 2),
]


def run(*flags):
    done = subprocess.run([*PROGRAM, *flags], capture_output=True, text=True, timeout=100)
    return done.returncode, done.stdout, done.stderr


def check(condition, what, output=""):
    if not condition:
        sys.exit(f"FAILED: {what}\n{output}")


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def repetitions_and_table():
    status, out, err = run("--benchmark_filter=^(memcpy_hsv|writeto)/1Mpx$", "--benchmark_repetitions=3",
                           "--benchmark_min_time=0")
    check(status == 0, f"exit status 0, not {status}", out + err)
    times = {}
    for name, ms, iterations in REPETITION.findall(out):
        check(iterations == "1", f"{name}: one iteration with --benchmark_min_time=0", out)
        times.setdefault(name, []).append(float(ms))
    check(sorted(times) == sorted(NAMES) and all(len(t) == 3 for t in times.values()),
          f"3 repetitions of each of {NAMES} and nothing else", out)
    check(out.rfind(" iterations\n") < TABLE_HEADER.search(out).start(), "the ratio table after the runs", out)
    table = rows_after_header(out)
    check(sorted(table) == sorted(NAMES), f"one table row for each of {NAMES}", out)
    floor = median(times["memcpy_hsv/1Mpx"])
    for name in NAMES:
        shown = table[name]
        ratio = median(times[name]) / floor
        expected = (median(times[name]), min(times[name]), max(times[name]), 3, ratio)
        # The repetitions are printed to 0.001 ms and the table to 0.01: the
        # ratio worked out from the printed times may be off by their
        # rounding, which grows with the ratio (a slow step under an
        # emulator).
        ratio_slack = 0.006 + ratio * 0.0005 * (1 / median(times[name]) + 1 / floor)
        slack = (0.006, 0.006, 0.006, 0, ratio_slack)
        check(all(abs(a - b) <= d for a, b, d in zip(shown, expected, slack)),
              f"{name}: median, min, max, runs and ratio {expected} in the table", out)


def refusals():
    for flags, expected in REFUSED:
        status, out, err = run(*flags)
        check(status == expected, f"{' '.join(flags)}: exit status {expected}, not {status}", out + err)
        check(rows_after_header(out) is None, f"{' '.join(flags)}: no table", out)


repetitions_and_table()
refusals()
print("tonvale-timing: repetitions, ratio table and exit status as expected")

#!/usr/bin/env bash
# The benchmarks of the native build (tonvale-bench, Google Benchmark) and
# of the 32-bit Windows build that ships (tonvale-timing.exe, the same steps
# under Wine) at 1 and 12 megapixels, printed side by side as a Markdown
# table: each step's median in ms and its ratio to memcpy_hsv of the same
# build and size. 40 megapixels are left out: their buffers reach the 32-bit
# program's address space. Builds a tree's program only when it is missing.
# Start it under taskset to choose the processor (taskset -c 12 ...): both
# programs run one thread. Not part of the tests.
#
#   bench/native_and_i686.sh [NATIVE_BUILD] [WIN32_BUILD] [REPETITIONS]
#                             (default build/native, build/win32, 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=${1:-$root/build/native}
win32=${2:-$root/build/win32}
repetitions=${3:-5}
# Google Benchmark names end in /real_time, tonvale-timing's in the size.
filter='/(1|12)Mpx(/|$)'

# build_if_missing PRESET BUILD_DIR PROGRAM TARGET
build_if_missing() {
    [ -x "$2/bin/$3" ] && return 0
    echo "building $3 in $2" >&2
    [ -f "$2/CMakeCache.txt" ] || "$root/scripts/configure" "$1" "$2"
    cmake --build "$2" -j "$(nproc)" --target "$4" >&2
}

# The ratio table's rows (ratio_table.h) in a program's output.
ratio_rows() { sed -n '/^benchmark  *median ms/,$p' | tail -n +2; }

build_if_missing native "$native" tonvale-bench tonvale-bench
build_if_missing win32 "$win32" tonvale-timing.exe tonvale-timing
# The Wine prefix is made once, on a display.
if [ -n "${DISPLAY:-}" ]; then "$root/scripts/wine-prefix"; else xvfb-run -a "$root/scripts/wine-prefix"; fi >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "running tonvale-bench, then tonvale-timing.exe under Wine ($repetitions repetitions each)" >&2
"$native/bin/tonvale-bench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    | ratio_rows >"$work/native.txt"
"$root/scripts/wine-run" "$win32/bin/tonvale-timing.exe" --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" | tr -d '\r' | ratio_rows >"$work/i686.txt"
for table in native i686; do
    [ -s "$work/$table.txt" ] || { echo "no ratio table from the $table program" >&2; exit 1; }
done

echo "Medians of $repetitions repetitions on processors $(taskset -pc $$ | sed 's/.*: //') of $(nproc --all);" \
     "native: x86-64 baseline, Google Benchmark; i686: mingw-w64, SSE2, under $(wine --version)."
echo
# Rows: name median min max runs ratio; the native table's order, then any
# name only the i686 one has.
awk '
    function cell(median, ratio) { return median == "" ? "-" : sprintf("%.1f (%.2f)", median, ratio) }
    FILENAME == ARGV[1] { order[++n] = $1; nativeMs[$1] = $2; nativeRatio[$1] = $6; next }
    { i686Ms[$1] = $2; i686Ratio[$1] = $6; if (!($1 in nativeMs)) order[++n] = $1 }
    END {
        print "| step | native ms (x memcpy_hsv) | i686 under Wine ms (x memcpy_hsv) |"
        print "|---|---|---|"
        for (i = 1; i <= n; ++i) {
            name = order[i]
            printf "| `%s` | %s | %s |\n", name, cell(nativeMs[name], nativeRatio[name]), cell(i686Ms[name], i686Ratio[name])
        }
    }' "$work/native.txt" "$work/i686.txt"

#!/usr/bin/env bash
# Times tonvale-cli as a whole process on a generated 12-megapixel 24-bit
# BMP (4000 x 3000, written by tonvale-bench --write-picture): once confined
# to one processor (taskset -c 0, so its threads share one core: at most the
# speed of a single thread) and once on every processor. Prints the median
# of RUNS runs in ms per megapixel and the peak resident memory against the
# file size plus the 24-bit pixels. Not part of the tests.
#
#   bench/cli_whole_process.sh [BUILD_DIR] [RUNS]     (default build/native, 7)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
runs=${2:-7}
cli=$build/bin/tonvale-cli
[ -x "$cli" ] && [ -x "$build/bin/tonvale-bench" ] || { echo "build $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=4000 height=3000
"$build/bin/tonvale-bench" --write-picture "$work/in.bmp" $width $height
file_bytes=$(stat -c %s "$work/in.bmp")
pixel_bytes=$(( (width * 3 + 3) / 4 * 4 * height ))
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 17 --saturation 35 --value -42)

# One run: wall milliseconds and peak resident kilobytes, on one line.
one_run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" "${shifts[@]}" -f "$work/in.bmp" -o "$work/out.bmp"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
}

report() {  # report LABEL COMMAND-PREFIX...
    local label=$1
    shift
    one_run "$@" >/dev/null  # warm-up: the input in the page cache
    for _ in $(seq "$runs"); do one_run "$@"; done | sort -n | awk -v label="$label" -v mpx="$megapixels" \
        -v floor=$(( file_bytes + pixel_bytes )) '
        { us[NR] = $1; kb[NR] = $2; if ($2 > peak) peak = $2 }
        END {
            mid = us[int((NR + 1) / 2)] / 1000
            printf "%-26s median %7.1f ms  %5.2f ms/Mpx  (min %.1f, max %.1f ms)  peak %6.1f MB = %.2f x (file + pixels)\n",
                label, mid, mid / mpx, us[1] / 1000, us[NR] / 1000, peak / 1024, peak * 1024 / floor
        }'
}

echo "tonvale-cli, whole process, ${width} x ${height} 24-bit BMP ($file_bytes bytes), $runs runs each"
report "one processor (taskset)" taskset -c 0 "$cli" -j 1
report "all $(nproc) processors" "$cli" -j 1

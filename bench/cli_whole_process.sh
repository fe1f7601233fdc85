#!/usr/bin/env bash
# Times tonvale-cli as a whole process on a generated 12-megapixel 24-bit
# BMP (4000 x 3000, written by tonvale-bench --write-picture), against the
# floor of its input and output: the same file copied with a flush to the
# disk (dd conv=fsync) and renamed over the target (mv -f), as tonvale-cli
# writes and replaces its output. The files lie in a folder of the build
# tree, which must not be on tmpfs or ramfs, where a flush costs nothing.
#
# The tool runs once confined to one processor (the first this script may
# use, so that its threads share one core: at most the speed of a single
# thread) and once on every processor the script may use; the floor runs on
# that one processor too. Start it under taskset to choose the processors
# (taskset -c 12-14 bench/cli_whole_process.sh). Each gets one warm-up run
# (the input in the page cache), then RUNS runs: it prints their median,
# fastest and slowest, ms per megapixel, the ratio to the floor's median, and
# the peak resident memory against the file size plus the 24-bit pixels.
# Not part of the tests.
#
#   bench/cli_whole_process.sh [BUILD_DIR] [RUNS]     (default build/native, 7)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
runs=${2:-7}
cli=$build/bin/tonvale-cli
[ -x "$cli" ] && [ -x "$build/bin/tonvale-bench" ] || { echo "build $build first" >&2; exit 1; }
"$root/scripts/install-deps" time  # /usr/bin/time -v gives the peak memory

work=$(mktemp -d "$build/cli-whole-process.XXXXXX")
trap 'rm -rf "$work"' EXIT
file_system=$(stat -f -c %T "$work")
case $file_system in
    tmpfs | ramfs) echo "$work is on $file_system, where a flush costs nothing: use a build tree on a disk" >&2; exit 1 ;;
esac

width=4000 height=3000
"$build/bin/tonvale-bench" --write-picture "$work/in.bmp" $width $height
file_bytes=$(stat -c %s "$work/in.bmp")
pixel_bytes=$(( (width * 3 + 3) / 4 * 4 * height ))
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 17 --saturation 35 --value -42)
processors=$(taskset -pc $$ | sed 's/.*: //')
first=${processors%%[-,]*}

# One run of COMMAND...: wall microseconds and peak resident kilobytes.
one_run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
}

# The warm-up, then RUNS runs of COMMAND... into FILE, fastest first.
timed_runs() {  # timed_runs FILE COMMAND...
    local file=$1
    shift
    one_run "$@" >/dev/null
    for _ in $(seq "$runs"); do one_run "$@"; done | sort -n >"$file"
}

median_us() { awk '{ us[NR] = $1 } END { print us[int((NR + 1) / 2)] }' "$1"; }

report() {  # report LABEL FILE
    awk -v label="$1" -v mpx="$megapixels" -v floor_us="$floor_us" -v footprint=$(( file_bytes + pixel_bytes )) '
        { us[NR] = $1; if ($2 > peak) peak = $2 }
        END {
            mid = us[int((NR + 1) / 2)]
            printf "%-30s median %7.1f ms  %5.2f ms/Mpx  (min %.1f, max %.1f)  %5.2f x floor  peak %6.1f MB = %.2f x (file + pixels)\n",
                label, mid / 1000, mid / 1000 / mpx, us[1] / 1000, us[NR] / 1000, mid / floor_us, peak / 1024,
                peak * 1024 / footprint
        }' "$2"
}

copy_and_replace() {
    dd if="$work/in.bmp" of="$work/copy.tmp" bs=1M conv=fsync status=none && mv -f "$work/copy.tmp" "$work/copy.bmp"
}
export -f copy_and_replace
export work

timed_runs "$work/floor.txt" taskset -c "$first" bash -c copy_and_replace
floor_us=$(median_us "$work/floor.txt")
timed_runs "$work/one.txt" taskset -c "$first" "$cli" -j 1 "${shifts[@]}" -f "$work/in.bmp" -o "$work/out.bmp"
timed_runs "$work/all.txt" "$cli" -j 1 "${shifts[@]}" -f "$work/in.bmp" -o "$work/out.bmp"

echo "tonvale-cli, whole process, ${width} x ${height} 24-bit BMP ($file_bytes bytes), $runs runs each after one warm-up"
echo "folder $work: $file_system (stat -f), $(df --output=source,fstype "$work" | tail -n 1 | tr -s ' ') (df)"
report "floor: dd conv=fsync, mv -f" "$work/floor.txt"
report "one processor ($first)" "$work/one.txt"
report "all $(nproc) processors ($processors)" "$work/all.txt"

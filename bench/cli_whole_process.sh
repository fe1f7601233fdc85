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
#
# When the Windows tree holds tonvale-cli.exe and tonvale_peak_memory.exe,
# the .exe converts the same file under Wine too, on every processor: its
# wall time (Wine's start-up included) and the Windows process's peak
# working set (GetProcessMemoryInfo, read by tonvale_peak_memory.exe while
# it runs; under Wine the whole Unix process's, Wine's own part included).
# Not part of the tests.
#
#   bench/cli_whole_process.sh [BUILD_DIR] [RUNS] [WIN32_BUILD_DIR]
#                                   (default build/native, 7, build/win32)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
runs=${2:-7}
win32=${3:-$root/build/win32}
cli=$build/bin/tonvale-cli
[ -x "$cli" ] && [ -x "$build/bin/tonvale-bench" ] || { echo "build $build first" >&2; exit 1; }
"$root/scripts/install-deps" time  # /usr/bin/time -v gives the peak memory

source "$root/bench/whole_process_common.sh"
disk_work_folder "$build" cli-whole-process

width=4000 height=3000
"$build/bin/tonvale-bench" --write-picture "$work/in.bmp" $width $height
file_bytes=$(stat -c %s "$work/in.bmp")
pixel_bytes=$(( (width * 3 + 3) / 4 * 4 * height ))
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 17 --saturation 35 --value -42)
processors=$(taskset -pc $$ | sed 's/.*: //')
first=${processors%%[-,]*}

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

[ -x "$win32/bin/tonvale-cli.exe" ] && [ -f "$win32/bin/tonvale_peak_memory.exe" ] || exit 0
# shellcheck source=../scripts/wine-env
source "$root/scripts/wine-env"
"$root/scripts/wine-prefix" >/dev/null 2>&1 || { echo "could not prepare the Wine prefix $WINEPREFIX" >&2; exit 1; }
wineserver -p 2>/dev/null && trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
windows_path() { echo "Z:${1//\//\\}"; }
# One run of the .exe: wall microseconds and the peak working set in kilobytes.
one_wine_run() {
    local start end
    start=$(date +%s%N)
    env LC_ALL="$tonvale_wine_locale" wine "$win32/bin/tonvale_peak_memory.exe" "$(windows_path "$win32/bin/tonvale-cli.exe")" \
        -f "${shifts[@]}" "$(windows_path "$work/in.bmp")" -o "$(windows_path "$work/out.exe.bmp")" >"$work/peak.txt" </dev/null
    end=$(date +%s%N)
    sed -i "s/\r$//" "$work/peak.txt"  # the Windows program ends its lines with CR LF
    grep -q "^exit code 0" "$work/peak.txt" || { cat "$work/peak.txt" >&2; exit 1; }
    echo "$(( (end - start) / 1000 )) $(( $(sed -n 's/^peak working set \([0-9]*\) bytes/\1/p' "$work/peak.txt") / 1024 ))"
}
one_wine_run >/dev/null
for _ in $(seq "$runs"); do one_wine_run; done | sort -n >"$work/wine.txt"
cmp -s "$work/out.bmp" "$work/out.exe.bmp" || { echo "tonvale-cli.exe wrote other bytes than tonvale-cli" >&2; exit 1; }
report "tonvale-cli.exe under Wine, all" "$work/wine.txt"
echo "(the .exe's peak is its peak working set; its time includes Wine's start-up)"

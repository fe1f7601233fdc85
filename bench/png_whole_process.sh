#!/usr/bin/env bash
# Times tonvale-cli's PNG to PNG conversion with an adjustment (--hue 40
# --saturation 10) as a whole process, on the benchmark's 12-megapixel
# photograph (4000 x 3000 RGB, written by tonvale-png-floor --write-picture
# at the tool's settings), against its floor timed in the same run:
# tonvale-png-floor, which decodes the file with libpng and encodes the same
# rows again at the tool's settings on one thread, written to the disk as
# the tool writes (a temporary flushed and renamed over the target). The
# files lie in a folder of the build tree, which must not be on tmpfs or
# ramfs, where a flush costs nothing.
#
# zlib's time depends on the rows it is given, and the adjustment changes
# them (the tool's output is some 10 % larger than its input here), so the
# floor is timed twice: on the input, as the tool's input costs, and on the
# tool's own output, whose rows are those the tool encodes: the ratio to
# the second is the tool's own cost.
#
# The tool runs once confined to one processor (the first this script may
# use: at most the speed of a single thread) and once on every processor the
# script may use; the floor runs on that one processor. Start it under
# taskset to choose the processors (taskset -c 12-14 bench/png_whole_process.sh).
# Each gets one warm-up run (the input in the page cache), then RUNS runs:
# it prints their median, fastest and slowest, ms per megapixel, the ratio
# to the floor's median, the peak resident memory, and the output's size
# against the floor's.
#
# When the Windows tree holds tonvale-cli.exe, tonvale-png-floor.exe and
# tonvale_peak_memory.exe, both .exe run the same conversions under Wine on
# every processor: wall time (Wine's start-up included) and the Windows
# process's peak working set. Not part of the tests.
#
#   bench/png_whole_process.sh [BUILD_DIR] [RUNS] [WIN32_BUILD_DIR]
#                                   (default build/native, 7, build/win32)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
runs=${2:-7}
win32=${3:-$root/build/win32}
cli=$build/bin/tonvale-cli
floor=$build/bin/tonvale-png-floor
[ -x "$cli" ] && [ -x "$floor" ] || { echo "build $build first" >&2; exit 1; }
"$root/scripts/install-deps" time  # /usr/bin/time -v gives the peak memory

work=$(mktemp -d "$build/png-whole-process.XXXXXX")
trap 'rm -rf "$work"' EXIT
file_system=$(stat -f -c %T "$work")
case $file_system in
    tmpfs | ramfs) echo "$work is on $file_system, where a flush costs nothing: use a build tree on a disk" >&2; exit 1 ;;
esac

width=4000 height=3000
"$floor" --write-picture "$work/in.png" $width $height photo
file_bytes=$(stat -c %s "$work/in.png")
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 40 --saturation 10)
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

report() {  # report LABEL FILE OUTPUT
    awk -v label="$1" -v mpx="$megapixels" -v floor_us="$floor_us" -v same_us="${same_us:-0}" \
        -v bytes="$(stat -c %s "$3")" -v floor_bytes="$floor_bytes" '
        { us[NR] = $1; if ($2 > peak) peak = $2 }
        END {
            mid = us[int((NR + 1) / 2)]
            same = same_us > 0 ? sprintf("%5.2f", mid / same_us) : "    -"
            printf "%-34s median %7.1f ms  %6.2f ms/Mpx  (min %.1f, max %.1f)  %5.2f x floor  %s x floor of its rows  peak %6.1f MB  output %d bytes = %.3f x floor\n",
                label, mid / 1000, mid / 1000 / mpx, us[1] / 1000, us[NR] / 1000, mid / floor_us, same, peak / 1024,
                bytes, bytes / floor_bytes
        }' "$2"
}

timed_runs "$work/floor.txt" taskset -c "$first" "$floor" "$work/in.png" "$work/floor.png"
floor_us=$(median_us "$work/floor.txt")
floor_bytes=$(stat -c %s "$work/floor.png")
timed_runs "$work/one.txt" taskset -c "$first" "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/out.png"
cp "$work/out.png" "$work/one.png"
timed_runs "$work/all.txt" "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/out.png"
cmp -s "$work/one.png" "$work/out.png" || { echo "tonvale-cli wrote other bytes on one processor and on all" >&2; exit 1; }
timed_runs "$work/same.txt" taskset -c "$first" "$floor" "$work/out.png" "$work/same.png"
same_us=$(median_us "$work/same.txt")

echo "tonvale-cli ${shifts[*]}, PNG to PNG, whole process, ${width} x ${height} RGB photograph ($file_bytes bytes), $runs runs each after one warm-up"
echo "folder $work: $file_system (stat -f), $(df --output=source,fstype "$work" | tail -n 1 | tr -s ' ') (df)"
report "floor: libpng decode + encode" "$work/floor.txt" "$work/floor.png"
report "floor of the tool's output" "$work/same.txt" "$work/same.png"
report "one processor ($first)" "$work/one.txt" "$work/out.png"
report "all $(nproc) processors ($processors)" "$work/all.txt" "$work/out.png"

[ -x "$win32/bin/tonvale-cli.exe" ] && [ -x "$win32/bin/tonvale-png-floor.exe" ] &&
    [ -f "$win32/bin/tonvale_peak_memory.exe" ] || { echo "(no Windows tree with PNG at $win32)"; exit 0; }
# shellcheck source=../scripts/wine-env
source "$root/scripts/wine-env"
"$root/scripts/wine-prefix" >/dev/null 2>&1 || { echo "could not prepare the Wine prefix $WINEPREFIX" >&2; exit 1; }
wineserver -p 2>/dev/null && trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
windows_path() { echo "Z:${1//\//\\}"; }
# One run of an .exe with its arguments: wall microseconds and the peak
# working set in kilobytes.
one_wine_run() {
    local start end
    start=$(date +%s%N)
    env LC_ALL="$tonvale_wine_locale" wine "$win32/bin/tonvale_peak_memory.exe" "$@" >"$work/peak.txt" </dev/null
    end=$(date +%s%N)
    sed -i "s/\r$//" "$work/peak.txt"  # the Windows program ends its lines with CR LF
    grep -q "^exit code 0" "$work/peak.txt" || { cat "$work/peak.txt" >&2; exit 1; }
    echo "$(( (end - start) / 1000 )) $(( $(sed -n 's/^peak working set \([0-9]*\) bytes/\1/p' "$work/peak.txt") / 1024 ))"
}
wine_runs() {  # wine_runs FILE EXE ARGUMENTS...
    local file=$1
    shift
    one_wine_run "$@" >/dev/null
    for _ in $(seq "$runs"); do one_wine_run "$@"; done | sort -n >"$file"
}
wine_runs "$work/wine-floor.txt" "$(windows_path "$win32/bin/tonvale-png-floor.exe")" \
    "$(windows_path "$work/in.png")" "$(windows_path "$work/floor.exe.png")"
wine_runs "$work/wine.txt" "$(windows_path "$win32/bin/tonvale-cli.exe")" -f "${shifts[@]}" \
    "$(windows_path "$work/in.png")" -o "$(windows_path "$work/out.exe.png")"
cmp -s "$work/out.png" "$work/out.exe.png" || { echo "tonvale-cli.exe wrote other bytes than tonvale-cli" >&2; exit 1; }
report "tonvale-png-floor.exe under Wine" "$work/wine-floor.txt" "$work/floor.exe.png"
report "tonvale-cli.exe under Wine, all" "$work/wine.txt" "$work/out.exe.png"
echo "(the .exe ratios are to the native floor; against the floor under Wine: $(awk -v a="$(median_us "$work/wine.txt")" \
    -v b="$(median_us "$work/wine-floor.txt")" 'BEGIN { printf "%.2f", a / b }') x)"
echo "(the .exe's peak is its peak working set; its time includes Wine's start-up)"

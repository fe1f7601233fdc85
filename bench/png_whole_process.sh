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
# After a warm-up round (the input in the page cache), RUNS rounds: it
# prints each case's median, fastest and slowest, ms per megapixel, the
# ratios to the floors, the peak resident memory, and the output's size
# against the floor's.
#
# When the Windows tree holds tonvale-cli.exe, tonvale-png-floor.exe and
# tonvale_peak_memory.exe, the .exe run the same conversions and floors
# under Wine on every processor, against each other: wall time (Wine's
# start-up included) and the Windows process's peak working set. Not part
# of the tests.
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

source "$root/bench/whole_process_common.sh"
disk_work_folder "$build" png-whole-process

width=4000 height=3000
"$floor" --write-picture "$work/in.png" $width $height photo
file_bytes=$(stat -c %s "$work/in.png")
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 40 --saturation 10)
processors=$(taskset -pc $$ | sed 's/.*: //')
first=${processors%%[-,]*}

# The cases, by name: the floor and the tool on the first processor, the
# tool on all, and the floor of the tool's output. A warm-up round runs
# each once, then each of RUNS rounds runs each once in this order, so that
# the load of a shared machine, which drifts from minute to minute, weighs
# on them alike; each ratio is given of the medians and as the median of
# the rounds' own ratios.
cases=(floor one all same)
run_case() {  # run_case NAME: wall microseconds and peak kilobytes of one run
    case $1 in
        floor) one_run taskset -c "$first" "$floor" "$work/in.png" "$work/floor.png" ;;
        one) one_run taskset -c "$first" "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/one.png" ;;
        all) one_run "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/all.png" ;;
        same) one_run taskset -c "$first" "$floor" "$work/one.png" "$work/same.png" ;;
    esac
}
for name in "${cases[@]}"; do run_case "$name" >/dev/null; done
for _ in $(seq "$runs"); do
    for name in "${cases[@]}"; do run_case "$name" >>"$work/$name.txt"; done
done
cmp -s "$work/one.png" "$work/all.png" || { echo "tonvale-cli wrote other bytes on one processor and on all" >&2; exit 1; }
floor_bytes=$(stat -c %s "$work/floor.png")

# The median of a[1..n], in awk (sorts a).
median_function='
    function median(a, n,   i, j, t) {
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }'

# report LABEL NAME OUTPUT [FLOOR SAME]: NAME's runs against those of the
# floor and of the floor of the same rows (floor and same unless named).
report() {
    paste -d ' ' "$work/$2.txt" "$work/${4:-floor}.txt" "$work/${5:-same}.txt" |
        awk -v label="$1" -v mpx="$megapixels" -v bytes="$(stat -c %s "$3")" -v floor_bytes="$floor_bytes" \
        "$median_function"'
        {
            us[NR] = $1; f[NR] = $3; s[NR] = $5; rf[NR] = $1 / $3; rs[NR] = $1 / $5
            if ($2 > peak) peak = $2
            if (NR == 1 || $1 < least) least = $1
            if ($1 > most) most = $1
        }
        END {
            n = NR; mid = median(us, n); floor_mid = median(f, n); same_mid = median(s, n)
            printf "%-32s median %7.1f ms %6.1f ms/Mpx (min %.1f, max %.1f)  %4.2f x floor (rounds %4.2f)  %4.2f x floor of its rows (rounds %4.2f)  peak %5.1f MB  output %d B = %.3f x floor\n",
                label, mid / 1000, mid / 1000 / mpx, least / 1000, most / 1000, mid / floor_mid, median(rf, n),
                mid / same_mid, median(rs, n), peak / 1024, bytes, bytes / floor_bytes
        }'
}

echo "tonvale-cli ${shifts[*]}, PNG to PNG, whole process, ${width} x ${height} RGB photograph ($file_bytes bytes), $runs rounds after one warm-up"
echo "folder $work: $file_system (stat -f), $(df --output=source,fstype "$work" | tail -n 1 | tr -s ' ') (df)"
report "floor: libpng decode + encode" floor "$work/floor.png"
report "floor of the tool's output" same "$work/same.png"
report "one processor ($first)" one "$work/one.png"
report "all $(nproc) processors ($processors)" all "$work/all.png"

[ -x "$win32/bin/tonvale-cli.exe" ] && [ -x "$win32/bin/tonvale-png-floor.exe" ] &&
    [ -f "$win32/bin/tonvale_peak_memory.exe" ] || { echo "(no Windows tree with PNG at $win32)"; exit 0; }
# shellcheck source=../scripts/wine-env
source "$root/scripts/wine-env"
"$root/scripts/wine-prefix" >/dev/null 2>&1 || { echo "could not prepare the Wine prefix $WINEPREFIX" >&2; exit 1; }
wineserver -p 2>/dev/null && trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
windows_path() { echo "Z:${1//\//\\}"; }
# One run of an .exe with its arguments, on the first processor (one) or
# on all: wall microseconds and the peak working set in kilobytes.
one_wine_run() {  # one_wine_run one|all EXE ARGUMENTS...
    local start end pin=()
    [ "$1" = one ] && pin=(taskset -c "$first")
    shift
    start=$(date +%s%N)
    "${pin[@]}" env LC_ALL="$tonvale_wine_locale" wine "$win32/bin/tonvale_peak_memory.exe" "$@" >"$work/peak.txt" </dev/null
    end=$(date +%s%N)
    sed -i "s/\r$//" "$work/peak.txt"  # the Windows program ends its lines with CR LF
    grep -q "^exit code 0" "$work/peak.txt" || { cat "$work/peak.txt" >&2; exit 1; }
    echo "$(( (end - start) / 1000 )) $(( $(sed -n 's/^peak working set \([0-9]*\) bytes/\1/p' "$work/peak.txt") / 1024 ))"
}
floor_exe=$(windows_path "$win32/bin/tonvale-png-floor.exe")
cli_exe=$(windows_path "$win32/bin/tonvale-cli.exe")
run_wine_case() {  # run_wine_case NAME, as run_case
    local in out
    in=$(windows_path "$work/in.png") out=$(windows_path "$work/$1.exe.png")
    case $1 in
        wine-floor) one_wine_run one "$floor_exe" "$in" "$out" ;;
        wine-one) one_wine_run one "$cli_exe" -j 1 -f "${shifts[@]}" "$in" -o "$out" ;;
        wine-all) one_wine_run all "$cli_exe" -j 1 -f "${shifts[@]}" "$in" -o "$out" ;;
        wine-same) one_wine_run one "$floor_exe" "$(windows_path "$work/wine-one.exe.png")" "$out" ;;
    esac
}
wine_cases=(wine-floor wine-one wine-all wine-same)
for name in "${wine_cases[@]}"; do run_wine_case "$name" >/dev/null; done
for _ in $(seq "$runs"); do
    for name in "${wine_cases[@]}"; do run_wine_case "$name" >>"$work/$name.txt"; done
done
for name in wine-one wine-all; do
    cmp -s "$work/one.png" "$work/$name.exe.png" || { echo "tonvale-cli.exe wrote other bytes than tonvale-cli" >&2; exit 1; }
done
echo "under Wine, $runs rounds after one warm-up, after the native ones; ratios to the floor .exe:"
report "tonvale-png-floor.exe" wine-floor "$work/wine-floor.exe.png" wine-floor wine-same
report "floor.exe of the tool's output" wine-same "$work/wine-same.exe.png" wine-floor wine-same
report "tonvale-cli.exe, one processor" wine-one "$work/wine-one.exe.png" wine-floor wine-same
report "tonvale-cli.exe, all" wine-all "$work/wine-all.exe.png" wine-floor wine-same
echo "(the .exe's peak is its peak working set; its time includes Wine's start-up)"

#!/usr/bin/env bash
# Times tonvale-cli's PNG to PNG conversion as a whole process, on the
# benchmark's 12-megapixel photograph (4000 x 3000 RGB, written by
# tonvale-png-floor --write-picture at the tool's settings), against its
# floor timed in the same run: tonvale-png-floor, which decodes the file
# with libpng and encodes the same rows again at the tool's settings on one
# thread, written to the disk as the tool writes (a temporary flushed and
# renamed over the target). The files lie in a folder of the build tree,
# which must not be on tmpfs or ramfs, where a flush costs nothing.
#
# The tool re-encodes the input without an adjustment on 1, 2, 4 and 8
# processors and on all those the script may use (taskset -c with the first
# N of its processors; counts above those are left out), with -j 1: one
# file, so that its threads are the picture's own. Its rows are then the
# floor's rows, and its time and size compare directly with the floor's,
# which runs on the first processor.
#
# zlib's time depends on the rows it is given, and an adjustment changes
# them (with --hue 40 --saturation 10 the output is some 10 % larger than
# the input here), so the adjusted conversion, on the first processor and
# on all, is held to the floor of the tool's own output, whose rows are
# those the tool encodes: the ratio to that floor is the tool's own cost.
#
# Start it under taskset to choose the processors (taskset -c 2-14
# bench/png_whole_process.sh). After a warm-up round (the input in the page
# cache), RUNS rounds: it prints each case's median, fastest and slowest, ms
# per megapixel, the ratio to its floor, the peak resident memory and the
# output's size against the floor's, then the same as a Markdown table with
# the targets (on one processor at most 1.10 x the floor, on 2 at most 0.6
# x, on 8 or more at most 0.25 x; the output at most 1.01 x the floor's
# bytes) marked as met or not.
#
# When the Windows tree holds tonvale-cli.exe, tonvale-png-floor.exe and
# tonvale_peak_memory.exe, the .exe run the same under Wine against the
# floor .exe, the re-encoding on 1, 2 and 8 processors and on all, the
# adjusted conversion on the first and on all: wall time (Wine's start-up
# included) and the Windows process's peak working set; a second table. Every .exe output must be the native tool's bytes. Not part
# of the tests.
#
#   bench/png_whole_process.sh [BUILD_DIR] [RUNS] [WIN32_BUILD_DIR] [SIZE]
#                                   (default build/native, 5, build/win32, 4000x3000)
# SIZE, WIDTHxHEIGHT, may come from the environment too (SIZE=1000x750), to
# try the script quickly on a small picture.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
runs=${2:-5}
win32=${3:-$root/build/win32}
size=${4:-${SIZE:-4000x3000}}
cli=$build/bin/tonvale-cli
floor=$build/bin/tonvale-png-floor
if [ ! -x "$cli" ] || [ ! -x "$floor" ]; then echo "build $build first" >&2; exit 1; fi
[[ $size =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || { echo "SIZE is WIDTHxHEIGHT, as 4000x3000, not $size" >&2; exit 2; }
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS is a count of rounds, not $runs" >&2; exit 2; }
"$root/scripts/install-deps" time  # /usr/bin/time -v gives the peak memory

# shellcheck source=whole_process_common.sh
source "$root/bench/whole_process_common.sh"
disk_work_folder "$build" png-whole-process

"$floor" --write-picture "$work/in.png" "$width" "$height" photo
file_bytes=$(stat -c %s "$work/in.png")
megapixels=$(awk "BEGIN { print $width * $height / 1e6 }")
shifts=(--hue 40 --saturation 10)

# The processors this script may use, one a line, from taskset's list
# (0-3,8,10-11), and the first N of them as a list for taskset -c.
processors=$(taskset -pc $$ | sed 's/.*: //')
expand_processor_list() {
    local part parts
    IFS=, read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
mapfile -t allowed < <(expand_processor_list "$processors")
first=${allowed[0]}
all=${#allowed[@]}
first_processors() {  # first_processors N: the first N, as 2-5,7
    printf '%s\n' "${allowed[@]:0:$1}" | awk '
        NR == 1 { start = prev = $1; next }
        $1 == prev + 1 { prev = $1; next }
        { out = out sep (start == prev ? start : start "-" prev); sep = ","; start = prev = $1 }
        END { print out sep (start == prev ? start : start "-" prev) }'
}
# The counts of processors to try: those of COUNTS... below all, then all.
counts_up_to_all() {
    local n
    for n in "$@"; do [ "$n" -lt "$all" ] && echo "$n"; done
    echo "$all"
}
mapfile -t counts < <(counts_up_to_all 1 2 4 8)
mapfile -t wine_counts < <(counts_up_to_all 1 2 8)

# The cases, by name: the floor on the first processor, the tool's
# re-encoding on each count (plain-N), the adjusted conversion on the first
# processor and on all, and the floor of the adjusted output. A warm-up
# round runs each once, then each of RUNS rounds runs each once in this
# order, so that the load of a shared machine, which drifts from minute to
# minute, weighs on them alike; each ratio is given of the medians and as
# the median of the rounds' own ratios.
cases=(floor)
for n in "${counts[@]}"; do cases+=("plain-$n"); done
cases+=(one all same)
run_case() {  # run_case NAME: wall microseconds and peak kilobytes of one run
    case $1 in
        floor) one_run taskset -c "$first" "$floor" "$work/in.png" "$work/floor.png" ;;
        plain-*) one_run taskset -c "$(first_processors "${1#plain-}")" "$cli" -j 1 -f "$work/in.png" -o "$work/$1.png" ;;
        one) one_run taskset -c "$first" "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/one.png" ;;
        all) one_run taskset -c "$(first_processors "$all")" "$cli" -j 1 "${shifts[@]}" -f "$work/in.png" -o "$work/all.png" ;;
        same) one_run taskset -c "$first" "$floor" "$work/one.png" "$work/same.png" ;;
    esac
}
for name in "${cases[@]}"; do run_case "$name" >/dev/null; done
for _ in $(seq "$runs"); do
    for name in "${cases[@]}"; do run_case "$name" >>"$work/$name.txt"; done
done
for n in "${counts[@]}"; do
    cmp -s "$work/plain-1.png" "$work/plain-$n.png" ||
        { echo "tonvale-cli wrote other bytes on one processor and on $n" >&2; exit 1; }
done
cmp -s "$work/one.png" "$work/all.png" || { echo "tonvale-cli ${shifts[*]} wrote other bytes on one processor and on all" >&2; exit 1; }

# The median of a[1..n], in awk (sorts a).
median_function='
    function median(a, n,   i, j, t) {
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }'

# The issue's target for the time on N processors, none between 2 and 8.
time_target() {  # time_target N
    if [ "$1" -eq 1 ]; then echo 1.10; elif [ "$1" -eq 2 ]; then echo 0.60; elif [ "$1" -ge 8 ]; then echo 0.25; fi
}

# report LABEL NAME OUTPUT FLOOR PROCESSORS TABLE: NAME's runs against
# those of FLOOR (both NAME.txt and FLOOR.txt in the work folder, OUTPUT
# against FLOOR's output FLOOR.png there or FLOOR.exe.png), on PROCESSORS
# (a count): one line on standard output and one row appended to TABLE,
# with the targets marked, unless NAME is its own floor.
report() {
    local label=$1 name=$2 output=$3 floor_name=$4 count=$5 table=$6 floor_output time_target="" size_target=""
    floor_output=$work/$floor_name.png
    [ -f "$floor_output" ] || floor_output=$work/$floor_name.exe.png
    [ "$name" = "$floor_name" ] || time_target=$(time_target "$count") size_target=1.01
    paste -d ' ' "$work/$name.txt" "$work/$floor_name.txt" |
        awk -v label="$label" -v mpx="$megapixels" -v bytes="$(stat -c %s "$output")" \
            -v floor_bytes="$(stat -c %s "$floor_output")" -v count="$count" -v cpus="$(first_processors "$count")" \
            -v time_target="$time_target" -v size_target="$size_target" -v table="$table" \
        "$median_function"'
        function marked(ratio, target, digits) {
            if (target == "") return sprintf("%." digits "f", ratio)
            return sprintf("%." digits "f (target %s: %s)", ratio, target, ratio <= target + 0 ? "met" : "NOT met")
        }
        {
            us[NR] = $1; f[NR] = $3; r[NR] = $1 / $3
            if ($2 > peak) peak = $2
            if (NR == 1 || $1 < least) least = $1
            if ($1 > most) most = $1
        }
        END {
            n = NR; mid = median(us, n); floor_mid = median(f, n)
            printf "%-12s %-40s median %7.1f ms %6.1f ms/Mpx (min %.1f, max %.1f)  %4.2f x its floor (rounds %4.2f)  peak %5.1f MB  output %d B = %.3f x its floor\n",
                count " (" cpus ")", label, mid / 1000, mid / 1000 / mpx, least / 1000, most / 1000, mid / floor_mid, median(r, n),
                peak / 1024, bytes, bytes / floor_bytes
            printf "| %d (%s) | %s | %.1f ms | %s, rounds %.2f | %d | %s | %.1f MB |\n",
                count, cpus, label, mid / 1000, marked(mid / floor_mid, time_target, 2), median(r, n),
                bytes, marked(bytes / floor_bytes, size_target, 3), peak / 1024 >>table
        }'
}
table_head() {  # table_head TABLE
    echo "| processors | case | median time | x its floor | output bytes | x its floor's bytes | peak memory |" >"$1"
    echo "|---|---|---|---|---|---|---|" >>"$1"
}

echo "tonvale-cli PNG to PNG, whole process, ${width} x ${height} RGB photograph ($file_bytes bytes), $runs rounds after one warm-up"
echo "folder $work: $file_system (stat -f), $(df --output=source,fstype "$work" | tail -n 1 | tr -s ' ') (df)"
echo "processors $processors ($all); re-encoding (no adjustment) against the floor, ${shifts[*]} against the floor of its output:"
table_head "$work/table.md"
report "floor: libpng decode + encode" floor "$work/floor.png" floor 1 "$work/table.md"
for n in "${counts[@]}"; do
    report "tonvale-cli" "plain-$n" "$work/plain-$n.png" floor "$n" "$work/table.md"
done
report "floor of the adjusted output" same "$work/same.png" same 1 "$work/table.md"
report "tonvale-cli ${shifts[*]}" one "$work/one.png" same 1 "$work/table.md"
report "tonvale-cli ${shifts[*]}" all "$work/all.png" same "$all" "$work/table.md"
echo
cat "$work/table.md"
echo

if [ ! -x "$win32/bin/tonvale-cli.exe" ] || [ ! -x "$win32/bin/tonvale-png-floor.exe" ] ||
    [ ! -f "$win32/bin/tonvale_peak_memory.exe" ]; then
    echo "(no Windows tree with PNG at $win32)"
    exit 0
fi
# shellcheck source=../scripts/wine-env
source "$root/scripts/wine-env"
"$root/scripts/wine-prefix" >/dev/null 2>&1 || { echo "could not prepare the Wine prefix $WINEPREFIX" >&2; exit 1; }
wineserver -p 2>/dev/null && trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
windows_path() { echo "Z:${1//\//\\}"; }
# One run of an .exe with its arguments on the first N processors: wall
# microseconds and the peak working set in kilobytes.
one_wine_run() {  # one_wine_run N EXE ARGUMENTS...
    local start end cpus
    cpus=$(first_processors "$1")
    shift
    start=$(date +%s%N)
    taskset -c "$cpus" env LC_ALL="$tonvale_wine_locale" wine "$win32/bin/tonvale_peak_memory.exe" "$@" >"$work/peak.txt" </dev/null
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
        wine-floor) one_wine_run 1 "$floor_exe" "$in" "$out" ;;
        wine-plain-*) one_wine_run "${1#wine-plain-}" "$cli_exe" -j 1 -f "$in" -o "$out" ;;
        wine-one) one_wine_run 1 "$cli_exe" -j 1 -f "${shifts[@]}" "$in" -o "$out" ;;
        wine-all) one_wine_run "$all" "$cli_exe" -j 1 -f "${shifts[@]}" "$in" -o "$out" ;;
        wine-same) one_wine_run 1 "$floor_exe" "$(windows_path "$work/wine-one.exe.png")" "$out" ;;
    esac
}
wine_cases=(wine-floor)
for n in "${wine_counts[@]}"; do wine_cases+=("wine-plain-$n"); done
wine_cases+=(wine-one wine-all wine-same)
for name in "${wine_cases[@]}"; do run_wine_case "$name" >/dev/null; done
for _ in $(seq "$runs"); do
    for name in "${wine_cases[@]}"; do run_wine_case "$name" >>"$work/$name.txt"; done
done
cmp -s "$work/floor.png" "$work/wine-floor.exe.png" || { echo "tonvale-png-floor.exe wrote other bytes than tonvale-png-floor" >&2; exit 1; }
for n in "${wine_counts[@]}"; do
    cmp -s "$work/plain-1.png" "$work/wine-plain-$n.exe.png" ||
        { echo "tonvale-cli.exe on $n processors wrote other bytes than tonvale-cli" >&2; exit 1; }
done
for name in wine-one wine-all; do
    cmp -s "$work/one.png" "$work/$name.exe.png" || { echo "tonvale-cli.exe ${shifts[*]} wrote other bytes than tonvale-cli" >&2; exit 1; }
done
echo "under Wine, $runs rounds after one warm-up, after the native ones; re-encoding against the floor .exe:"
table_head "$work/wine-table.md"
report "tonvale-png-floor.exe" wine-floor "$work/wine-floor.exe.png" wine-floor 1 "$work/wine-table.md"
for n in "${wine_counts[@]}"; do
    report "tonvale-cli.exe" "wine-plain-$n" "$work/wine-plain-$n.exe.png" wine-floor "$n" "$work/wine-table.md"
done
report "floor.exe of the adjusted output" wine-same "$work/wine-same.exe.png" wine-same 1 "$work/wine-table.md"
report "tonvale-cli.exe ${shifts[*]}" wine-one "$work/wine-one.exe.png" wine-same 1 "$work/wine-table.md"
report "tonvale-cli.exe ${shifts[*]}" wine-all "$work/wine-all.exe.png" wine-same "$all" "$work/wine-table.md"
echo
cat "$work/wine-table.md"
echo "(the .exe's peak is its peak working set; its time includes Wine's start-up)"

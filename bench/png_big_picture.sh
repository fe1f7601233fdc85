#!/usr/bin/env bash
# For the record of a big PNG: writes a smooth SIDE x SIDE RGB picture
# (tonvale-png-floor --write-picture ... smooth, 20000 x 20000 unless told)
# in a folder of the build tree, then converts it once with tonvale-cli
# --hue 40 --saturation 10 to PNG and once to BMP, each under /usr/bin/time
# -v on every processor the script may use, and prints for each the wall,
# user and system time, the peak resident memory and the output's size.
# The files are removed at the end. Needs room for the BMP (3 bytes a
# pixel: 1.2 GB at 20000 x 20000). Not part of the tests.
#
#   bench/png_big_picture.sh [BUILD_DIR] [SIDE]    (default build/native, 20000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
side=${2:-20000}
cli=$build/bin/tonvale-cli
floor=$build/bin/tonvale-png-floor
[ -x "$cli" ] && [ -x "$floor" ] || { echo "build $build first" >&2; exit 1; }
"$root/scripts/install-deps" time

work=$(mktemp -d "$build/png-big-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
needed=$(( side * side * 3 / 1024 + 1048576 ))  # kB: the BMP and 1 GiB to spare
free=$(df --output=avail -k "$work" | tail -n 1)
[ "$free" -ge "$needed" ] || { echo "$work has $free kB free, $needed needed" >&2; exit 77; }

start=$(date +%s%N)
"$floor" --write-picture "$work/in.png" "$side" "$side" smooth
echo "tonvale-cli --hue 40 --saturation 10 on a ${side} x ${side} smooth RGB PNG ($(stat -c %s "$work/in.png") bytes," \
     "written in $(( ($(date +%s%N) - start) / 1000000 )) ms), processors $(taskset -pc $$ | sed 's/.*: //')"
for output in out.png out.bmp; do
    /usr/bin/time -v -o "$work/time.txt" "$cli" -f --hue 40 --saturation 10 "$work/in.png" -o "$work/$output"
    awk -v label="PNG -> ${output##*.}" -v bytes="$(stat -c %s "$work/$output")" -F': ' '
        /Elapsed \(wall clock\)/ { wall = $2 }
        /User time/ { user = $2 }
        /System time/ { sys = $2 }
        /Maximum resident set size/ { peak = $2 }
        END { printf "%-11s wall %s  user %s s  system %s s  peak %.1f MB  output %d bytes\n", label, wall, user, sys, peak / 1024, bytes }
    ' "$work/time.txt"
    rm -f "$work/$output"
done

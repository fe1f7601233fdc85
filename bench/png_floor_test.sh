#!/usr/bin/env bash
# tonvale-png-floor against the batch tool: the pictures it writes, the
# rows it writes again (the floor) and tonvale-cli's PNG to PNG conversion
# without an adjustment must be the same bytes, so that the floor does the
# tool's encoding at the tool's settings and nothing less; it refuses what
# it cannot convert with exit status 1 and leaves no output. The programs
# run under the tree's emulator, if any (Wine in the Windows tree, qemu in
# the arm64 one), and get Windows paths where PATHS says windows.
#
#   png_floor_test.sh windows|posix PATH/tonvale-png-floor PATH/tonvale-cli [EMULATOR...]
set -euo pipefail
paths=$1 floor=$2 cli=$3
shift 3
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program_path() { if [ "$paths" = windows ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }
run() { "${emulator[@]}" "$@" </dev/null; }
fail() { echo "FAILED: $*" >&2; exit 1; }

for kind in photo smooth; do
    for size in "64 48" "1 1" "333 7"; do
        set -- $size
        name="$kind-$1x$2"
        run "$floor" --write-picture "$(program_path "$work/$name.png")" "$1" "$2" "$kind" || fail "write $name"
        run "$floor" "$(program_path "$work/$name.png")" "$(program_path "$work/$name-floor.png")" || fail "floor of $name"
        run "$cli" "$(program_path "$work/$name.png")" -o "$(program_path "$work/$name-cli.png")" >/dev/null \
            || fail "tonvale-cli on $name"
        cmp -s "$work/$name.png" "$work/$name-floor.png" || fail "the floor of $name wrote other bytes"
        cmp -s "$work/$name.png" "$work/$name-cli.png" || fail "tonvale-cli wrote other bytes than the floor for $name"
    done
done
# Not a PNG: refused, and nothing written.
printf 'BM not a PNG' >"$work/not.png"
status=0
run "$floor" "$(program_path "$work/not.png")" "$(program_path "$work/not-floor.png")" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a file that is not a PNG gave exit status $status"
[ ! -e "$work/not-floor.png" ] || fail "a refused file left an output"
echo "tonvale-png-floor writes the batch tool's bytes"

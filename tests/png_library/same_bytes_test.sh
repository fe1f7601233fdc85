#!/usr/bin/env bash
# Runs the PNG library test of this cross build and of the native build and
# compares what they print: the same libpng and zlib versions, and the same
# PNG, its size and CRC-32, from the same picture at the same settings.
#   same_bytes_test.sh NATIVE_PROGRAM PROGRAM [EMULATOR...]
# PROGRAM is run through the emulator (Wine, qemu-user) when one is given.
# Exits 77 (skipped) when the native tree has no such program: build it
# first (scripts/test builds the native tree before the others).
set -euo pipefail
native=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$native" ] || { echo "$native: not built, so nothing to compare with (build the native tree first)"; exit 77; }

# run_test PROGRAM...: its output, lines ending in LF only (Windows writes CR LF).
run_test() {
    local output
    output=$("$@") || fail "$* failed:
$output"
    tr -d '\r' <<<"$output"
}
native_output=$(run_test "$native")
emulator=("${@:2}")
cross_output=$(run_test "${emulator[@]}" "$1")
echo "native:"
echo "$native_output"
echo "this build:"
echo "$cross_output"

# line_of PREFIX OUTPUT: the one line that starts with PREFIX.
line_of() {
    local found
    found=$(grep -E "^$1" <<<"$2") || fail "no line starting '$1' in:
$2"
    [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one line starting '$1' in:
$2"
    echo "$found"
}
# Assigned before compared: a failure inside $(...) stops the script only there.
for prefix in 'libpng [0-9.]+:' 'zlib [0-9.]+:' 'png '; do
    native_line=$(line_of "$prefix" "$native_output")
    cross_line=$(line_of "$prefix" "$cross_output")
    if [ "$prefix" = 'png ' ]; then
        [[ $native_line =~ crc32\ [0-9a-f]{8}$ ]] || fail "the native line '$native_line' gives no CRC-32"
        [ "$cross_line" = "$native_line" ] ||
            fail "the two builds write other PNG bytes: native '$native_line', this build '$cross_line'"
    else
        # The versions, not where the libraries came from, must agree.
        [ "${cross_line%%:*}" = "${native_line%%:*}" ] ||
            fail "the two builds have other versions: native '$native_line', this build '$cross_line'"
    fi
done
echo "the same PNG bytes: $native_line"

#!/usr/bin/env bash
# scripts/fetch-debian-source without the network, in a network namespace
# of its own (unshare -n): a package this tree fetched when it was
# configured is found in the tree's _deps/ as it was, the same Debian
# version, with nothing to download; into an empty folder the fetch fails
# with exit status 1 and says that reading the archives' lists failed, and
# leaves no unpacked tree or version behind.
#   fetch_offline_test.sh FETCH_SCRIPT DEPS_DIR PACKAGE UPSTREAM VERSION SCRATCH_DIR
# Exits 77 (skipped) where no network namespace can be made (not root, and
# no unprivileged user namespaces).
set -euo pipefail
fetch=$1
deps=$2
package=$3
upstream=$4
version=$5
scratch=$6
fail() { echo "FAIL: $*" >&2; exit 1; }

if unshare -n true 2>/dev/null; then
    offline=(unshare -n)
elif unshare -r -n true 2>/dev/null; then
    offline=(unshare -r -n)
else
    echo "no network namespace can be made here (unshare -n): skipped"
    exit 77
fi

status=0
cached=$("${offline[@]}" "$fetch" "$package" "$upstream" "$deps" 2>"$scratch.err") || status=$?
[ "$status" -eq 0 ] || fail "offline, the fetch of $package $upstream in $deps failed (status $status): $(cat "$scratch.err")"
[ "$cached" = "$version" ] || fail "offline, the fetch of $package $upstream in $deps gives '$cached', not $version as configured"
[ ! -s "$scratch.err" ] || fail "offline, the fetch of the fetched $package said something: $(cat "$scratch.err")"

rm -rf "$scratch"
mkdir -p "$scratch"
status=0
output=$("${offline[@]}" "$fetch" "$package" "$upstream" "$scratch" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "offline, a fetch into an empty folder exits with status $status, not 1: $output"
grep -q "apt-get update of the source lists failed" <<<"$output" ||
    fail "offline, the failed fetch does not say that reading the archives' lists failed: $output"
[ ! -e "$scratch/$package-$upstream/version" ] && [ ! -e "$scratch/$package-$upstream/source" ] ||
    fail "the failed fetch left a version or a source tree in $scratch"
rm -rf "$scratch" "$scratch.err"
echo "offline: $package $version found in $deps; a new fetch fails as it should: $(grep -m 1 'failed' <<<"$output")"

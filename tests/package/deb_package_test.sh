#!/usr/bin/env bash
# Makes the Debian package of tonvale-cli from a native build tree with
# CPack, into a scratch folder, and checks it as a machine that installs it
# sees it: the control data, the exact file list with owners and modes, the
# dependencies dpkg-shlibdeps reads from the packaged binary, the files'
# contents, and the program unpacked into a scratch root, which must convert
# a picture to the very bytes the build's own tonvale-cli writes.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION WORK_DIR
# Exits 77 (skipped) where there is no dpkg-deb, that is off Debian.
set -euo pipefail
build=$1
source_dir=$2
version=$3
work=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: not a Debian system"; exit 77; }
command -v dpkg-shlibdeps >/dev/null ||
    fail "dpkg-shlibdeps not found (package dpkg-dev): the package's dependencies cannot be computed"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$work/out/tonvale-cli_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack wrote no $(basename "$deb"): $(ls "$work/out")"

# Control data: field NAME's value, continuation lines included.
control=$(dpkg -I "$deb" control)
field() { awk -v name="$1:" '$1 == name { sub(/^[^:]*: */, ""); print; on = 1; next }
                             on && /^ / { print; next } { on = 0 }' <<<"$control"; }
expect_field() {  # NAME VALUE
    [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', not '$2'"
}
expect_field Package tonvale-cli
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section graphics
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'NAME <ADDRESS>'"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no text below its summary: '$description'"

# Every entry with its mode and owner, and nothing more.
expected_entries="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/tonvale-cli
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/tonvale-cli/
-rw-r--r-- root/root ./usr/share/doc/tonvale-cli/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/tonvale-cli.1"
entries=$(dpkg -c "$deb" | awk '{ print $1, $2, $6 }' | sort)
[ "$entries" = "$(sort <<<"$expected_entries")" ] ||
    fail "the package holds other files than expected:
$(diff <(sort <<<"$expected_entries") <(cat <<<"$entries") || true)"

root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/tonvale-cli"
cmp -s "$root/usr/share/man/man1/tonvale-cli.1" "$source_dir/docs/tonvale-cli.1" ||
    fail "the manual page is not docs/tonvale-cli.1"
cmp -s "$root/usr/share/doc/tonvale-cli/copyright" "$source_dir/LICENSE" ||
    fail "the copyright file is not LICENSE"
! readelf -S "$program" | grep -q '\.debug_info' || fail "the packaged program keeps its debugging information"

# Depends: exactly what dpkg-shlibdeps computes from the packaged binary (so
# neither empty nor written by hand), which names the C and C++ runtimes.
mkdir -p "$work/shlibdeps/debian"
: >"$work/shlibdeps/debian/control"
computed=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$program" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
depends=$(field Depends)
[ -n "$depends" ] || fail "Depends is empty"
[ "$depends" = "$computed" ] || fail "Depends '$depends' is not the computed '$computed'"
for library in libc6 libstdc++6 libgcc-s1; do
    grep -qE "(^|, )${library//+/\\+} \(>= [0-9][^)]*\)(,|$)" <<<"$depends" ||
        fail "Depends '$depends' names no version of $library"
done

# The unpacked program runs and writes what the build's own one writes.
[ "$("$program" --version)" = "tonvale-cli $version" ] || fail "--version says '$("$program" --version)'"
picture="$source_dir/fuzz/corpus/24bit-5x4.bmp"
settings=(--hue 120 --saturation -30 --value 10)
"$program" "${settings[@]}" "$picture" -o "$work/packaged.bmp" || fail "the packaged tonvale-cli failed"
"$build/bin/tonvale-cli" "${settings[@]}" "$picture" -o "$work/built.bmp" || fail "the build's tonvale-cli failed"
cmp "$work/packaged.bmp" "$work/built.bmp" || fail "the packaged tonvale-cli writes other bytes than the build's"
! cmp -s "$work/packaged.bmp" "$picture" || fail "the conversion left the picture as it was"
echo "$(basename "$deb"): Depends: $depends; $(wc -l <<<"$entries") entries; the unpacked program converts as the build's"

#!/usr/bin/env bash
# Makes the Debian package of tonvale-cli from a native build tree with
# CPack, into a scratch folder, and checks it as a machine that installs it
# sees it: the control data, the exact file list with owners and modes, the
# dependencies dpkg-shlibdeps reads from the packaged binary, the files'
# contents, and the program unpacked into a scratch root, which must convert
# a picture to the very bytes the build's own tonvale-cli writes. The package
# is made twice, the second time a second later and under umask 077, and
# must come out the same, with the changelog's date as its every time
# stamp; Debian's checker, lintian, must find nothing to report in it.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION WORK_DIR
# Exits 77 (skipped) where there is no dpkg-deb, that is off Debian.
set -euo pipefail
# Absolute paths: the checks below run tools from other folders.
build=$(realpath -m "$1")
source_dir=$(realpath -m "$2")
version=$3
work=$(realpath -m "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: not a Debian system"; exit 77; }
command -v dpkg-shlibdeps >/dev/null ||
    fail "dpkg-shlibdeps not found (package dpkg-dev): the package's dependencies cannot be computed"
command -v lintian >/dev/null ||
    fail "lintian not found (package lintian, which scripts/install-deps installs): the package cannot be checked"

rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
# make_package NAME: the package, made by cpack in $work/NAME, with the time
# stamps the packaging chooses (none from the environment); prints its path.
make_package() {
    env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -B "$work/$1" >"$work/$1.log" 2>&1 ||
        { cat "$work/$1.log" >&2; fail "cpack failed (log: $work/$1.log)"; }
    local made="$work/$1/tonvale-cli_${version}_${arch}.deb"
    [ -f "$made" ] || fail "cpack wrote no $(basename "$made"): $(ls "$work/$1")"
    echo "$made"
}
deb=$(make_package out)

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
-rw-r--r-- root/root ./usr/share/doc/tonvale-cli/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tonvale-cli/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/tonvale-cli.1.gz"
entries=$(dpkg -c "$deb" | awk '{ print $1, $2, $6 }' | sort)
[ "$entries" = "$(sort <<<"$expected_entries")" ] ||
    fail "the package holds other files than expected:
$(diff <(sort <<<"$expected_entries") <(cat <<<"$entries") || true)"

root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/tonvale-cli"
# The two texts compressed as Debian's policy asks, gzip -9n: the best
# compression, and no name or time stored.
doc="$root/usr/share/doc/tonvale-cli"
cmp -s "$root/usr/share/man/man1/tonvale-cli.1.gz" <(gzip -9n -c "$source_dir/docs/tonvale-cli.1") ||
    fail "the manual page is not docs/tonvale-cli.1 compressed by gzip -9n"
cmp -s "$doc/changelog.gz" <(gzip -9n -c "$source_dir/packaging/changelog") ||
    fail "changelog.gz is not packaging/changelog compressed by gzip -9n"
# The changelog's latest entry is this version's, by the package's maintainer.
gzip -dc "$doc/changelog.gz" >"$work/changelog"
changelog_field() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
[ "$(changelog_field Version)" = "$version" ] ||
    fail "the changelog's latest entry is of version '$(changelog_field Version)', not $version"
[ "$(changelog_field Maintainer)" = "$(field Maintainer)" ] ||
    fail "the changelog's latest entry is by '$(changelog_field Maintainer)', the package's maintainer is '$(field Maintainer)'"

# The copyright file in Debian's machine-readable format: its header, and
# one paragraph for all files with LICENSE's holder and its text, the
# continuation lines unfolded (" ." an empty line).
copyright="$doc/copyright"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file's first line is not the format's Format: line: $(head -n 1 "$copyright")"
grep -qx 'Upstream-Name: Tonvale' "$copyright" || fail "the copyright file names no Upstream-Name: Tonvale"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no 'Copyright (c) ...' line"
files_paragraph=$(awk '/^Files: \*$/ { on = 1 } on && /^$/ { exit } on' "$copyright")
grep -qxF "Copyright: $holder" <<<"$files_paragraph" ||
    fail "the copyright file's 'Files: *' paragraph does not give 'Copyright: $holder': $files_paragraph"
grep -qx 'License: Expat' <<<"$files_paragraph" ||
    fail "the copyright file's 'Files: *' paragraph does not give 'License: Expat'"
licence_text=$(awk '/^License: Expat$/ { on = 1; next } on && /^ / { print } on && !/^ / { exit }' <<<"$files_paragraph" |
    sed 's/^ //; s/^\.$//')
diff <(sed -n '/^Copyright (c) /,$p' "$source_dir/LICENSE" | sed 1d | sed '/./,$!d') <(cat <<<"$licence_text") >&2 ||
    fail "the copyright file's licence text is not LICENSE's (diff above: LICENSE, then the copyright file)"
! readelf -S "$program" | grep -q '\.debug_info' || fail "the packaged program keeps its debugging information"

# Depends: exactly what dpkg-shlibdeps computes from the packaged binary (so
# neither empty nor written by hand), which names the C and C++ runtimes,
# and libpng and zlib, which tonvale-cli reads and writes PNG files with.
mkdir -p "$work/shlibdeps/debian"
: >"$work/shlibdeps/debian/control"
computed=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$program" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
depends=$(field Depends)
[ -n "$depends" ] || fail "Depends is empty"
[ "$depends" = "$computed" ] || fail "Depends '$depends' is not the computed '$computed'"
for library in libc6 libstdc++6 libgcc-s1 libpng16-16 zlib1g; do
    grep -qE "(^|, )${library//+/\\+} \(>= [0-9][^)]*\)(,|$)" <<<"$depends" ||
        fail "Depends '$depends' names no version of $library"
done

# Time stamps: every file's and control file's is the date of the
# changelog's latest entry.
epoch=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source_dir/packaging/changelog" | head -n 1)" +%s)
stamp=$(date -u -d "@$epoch" '+%F %T')
for archive in --fsys-tarfile --ctrl-tarfile; do
    other_stamps=$(dpkg-deb "$archive" "$deb" | TZ=UTC tar tv --full-time | awk -v stamp="$stamp" '$4 " " $5 != stamp')
    [ -z "$other_stamps" ] || fail "dpkg-deb $archive: entries not dated $stamp, the changelog's date:
$other_stamps"
done

# Made again, a second later and under umask 077: the same package. The ar
# headers' modes follow the umask (dpkg reads none of them), so the three
# members and the headers without modes are compared.
sleep 1
again=$(umask 077 && make_package again)
for member in debian-binary control.tar.gz data.tar.gz; do
    cmp -s <(ar p "$deb" "$member") <(ar p "$again" "$member") ||
        fail "made again a second later under umask 077, the package has another $member"
done
headers() { ar tv "$1" | cut -d ' ' -f 2-; }
[ "$(headers "$deb")" = "$(headers "$again")" ] ||
    fail "made again a second later under umask 077, the package's members have other dates or sizes:
$(headers "$deb")
$(headers "$again")"

# lintian, on the package made under umask 077, reports no error, warning
# or information (the last say, among others, whether the program has the
# hardening Debian's own packages get); its own profile, no one's settings.
# No tag is overridden: none is reported. lintian warns when it runs as
# root, so as root it runs as user and group 65534, on a copy in a folder
# that user may enter.
checked=$again
as_checker=()
if [ "$(id -u)" -eq 0 ]; then
    lintian_dir=$(mktemp -d "${TMPDIR:-/tmp}/tonvale-lintian.XXXXXX")
    trap 'rm -rf "$lintian_dir"' EXIT
    chmod 0755 "$lintian_dir"
    checked="$lintian_dir/$(basename "$again")"
    install -m 0644 "$again" "$checked"
    as_checker=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$lintian_dir")
fi
lintian_status=0
lintian_output=$(cd "$(dirname "$checked")" && "${as_checker[@]}" lintian --no-cfg --profile debian \
    --info --display-info --fail-on error,warning,info "$checked" 2>&1) || lintian_status=$?
[ "$lintian_status" -eq 0 ] || fail "lintian reports (status $lintian_status):
$lintian_output"

# The unpacked program runs and writes what the build's own one writes.
[ "$("$program" --version | head -n 1)" = "tonvale-cli $version" ] || fail "--version says '$("$program" --version)'"
picture="$source_dir/fuzz/corpus/24bit-5x4.bmp"
settings=(--hue 120 --saturation -30 --value 10)
"$program" "${settings[@]}" "$picture" -o "$work/packaged.bmp" || fail "the packaged tonvale-cli failed"
"$build/bin/tonvale-cli" "${settings[@]}" "$picture" -o "$work/built.bmp" || fail "the build's tonvale-cli failed"
cmp "$work/packaged.bmp" "$work/built.bmp" || fail "the packaged tonvale-cli writes other bytes than the build's"
! cmp -s "$work/packaged.bmp" "$picture" || fail "the conversion left the picture as it was"
echo "$(basename "$deb"): Depends: $depends; $(wc -l <<<"$entries") entries dated $stamp; made again the same; lintian reports nothing; the unpacked program converts as the build's"

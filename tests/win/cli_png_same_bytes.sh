#!/usr/bin/env bash
# tonvale-cli.exe writes the PNG bytes the native tonvale-cli writes: the
# native build's tonvale_png_batch writes the table's pictures and converts
# them as each run of cli/png_batch.h says; the Windows build's, under Wine,
# converts the same files with tonvale-cli.exe; every output must be the
# same file, and there must be the same files.
#   cli_png_same_bytes.sh NATIVE_BATCH WINDOWS_BATCH.exe WINE_RUN SCRATCH
# Exit status 77 (skipped) when NATIVE_BATCH has not been built.
set -euo pipefail
native=$1 windows=$2 wine_run=$3 scratch=$4
if [ ! -x "$native" ]; then
    echo "no $native: build the native tree first" >&2
    exit 77
fi
# Wine sees the Linux root as drive Z:, with backslashes.
windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

rm -rf "$scratch"
mkdir -p "$scratch"
"$native" "$scratch/native"
"$wine_run" "$windows" "$(windows_path "$scratch/windows")" "$(windows_path "$scratch/native/in")"

outputs() { (cd "$1" && find . -path ./in -prune -o -type f -print | LC_ALL=C sort); }
if ! diff <(outputs "$scratch/native") <(outputs "$scratch/windows"); then
    echo "the two builds wrote different files (< native, > Windows)" >&2
    exit 1
fi
count=0 different=0
while read -r file; do
    count=$((count + 1))
    cmp -s "$scratch/native/$file" "$scratch/windows/$file" || { echo "differs: $file" >&2; different=$((different + 1)); }
done < <(outputs "$scratch/native")
if [ "$count" -eq 0 ] || [ "$different" -ne 0 ]; then
    echo "$different of $count outputs differ" >&2
    exit 1
fi
echo "$count outputs alike"
rm -rf "$scratch"

#!/usr/bin/env bash
# Clones the project as it stands in the working tree (changes not yet
# committed included) into a folder whose path holds a hidden folder and a
# space, and runs a quick part of it there through its own scripts and
# presets: configures the native tree with scripts/configure, builds the BMP
# reader's replay and runs it over the corpus and every crash fixture. A
# script, CMake file or preset that drops such a path or splits it at the
# space makes one of these steps fail, leaves a fixture without its test, or
# leaves the replay without inputs.
#   clone_in_odd_folder.sh SOURCE_DIR SCRATCH_DIR
# Exits 77 (skipped) when SOURCE_DIR is not the top of a git checkout.
set -euo pipefail
source_dir=$1
scratch=$2
place="$scratch/.hidden dir/tonvale clone"

is_checkout_top() {
    local top
    top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) || return 1
    [ "$(cd "$top" && pwd -P)" = "$(cd "$source_dir" && pwd -P)" ]
}

# The working tree as a commit of its own (new files included, ignored ones
# not), written through a scratch index: the checkout's index, branches and
# files stay as they are. Its names and dates are fixed: the same working
# tree gives the same commit again, and repeated runs add no objects.
snapshot_of_working_tree() {
    local index="$scratch/snapshot-index" tree
    cp "$(git -C "$source_dir" rev-parse --path-format=absolute --git-path index)" "$index"
    GIT_INDEX_FILE=$index git -C "$source_dir" add --all
    tree=$(GIT_INDEX_FILE=$index git -C "$source_dir" write-tree)
    rm -f "$index"
    GIT_AUTHOR_NAME=tonvale GIT_AUTHOR_EMAIL=tonvale@localhost GIT_AUTHOR_DATE="946684800 +0000" \
        GIT_COMMITTER_NAME=tonvale GIT_COMMITTER_EMAIL=tonvale@localhost GIT_COMMITTER_DATE="946684800 +0000" \
        git -C "$source_dir" commit-tree --no-gpg-sign -p HEAD -m "working tree" "$tree"
}

# The tests that the replay of the reader must have: the corpus, and one for
# each crash fixture that is not hidden.
expected_replay_tests() {
    local fixture
    echo fuzz_bmp_reader_replay
    for fixture in fuzz/crashes/*; do
        [ -f "$fixture" ] && echo "fuzz_bmp_reader_crash_${fixture##*/}"
    done
}

if ! is_checkout_top; then
    echo "$source_dir is not the top of a git checkout: nothing to clone"
    exit 77
fi
rm -rf "$scratch"
mkdir -p "$(dirname "$place")"
snapshot=$(snapshot_of_working_tree)
git clone --quiet --shared --no-checkout "$source_dir" "$place"
git -C "$place" checkout --quiet --detach "$snapshot"
echo "== clone in $place"
cd "$place"

"$place/scripts/configure" native
cmake --build --preset native --target fuzz_bmp_reader_replay -j 2
registered=$(ctest --preset native -N -R '^fuzz_bmp_reader_' | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
expected=$(expected_replay_tests | sort)
if [ "$registered" != "$expected" ]; then
    echo "the clone's tests of the reader's replay are not one for the corpus and one per crash fixture:"
    diff <(echo "$expected") <(echo "$registered") || true
    exit 1
fi
ctest --preset native -R '^fuzz_bmp_reader_'
cd /
rm -rf "$scratch"

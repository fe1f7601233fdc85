#!/usr/bin/env bash
# Checks the manual page against the program it describes: it formats
# without a single groff warning, its SYNOPSIS has every form of the
# command that --help's usage shows, it names every option that --help
# lists, and its header carries the version that --version prints.
#   man_page_test.sh MAN_PAGE TONVALE_CLI
set -euo pipefail
page=$1
program=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff cannot format $page: $warnings"
[ -z "$warnings" ] || fail "groff warns about $page:
$warnings"

# Lines so long that no word is split, without bold or underlining.
text=$(groff -man -Tascii -P-cbou -rLL=2000n "$page")
# The usage lines that open --help, without "Usage:", each a line of SYNOPSIS.
synopsis=$(sed -n '/^SYNOPSIS$/,/^[A-Z]/{/^ /s/^ *//p}' <<<"$text")
forms=$("$program" --help | sed -n '1,/^$/{s/^\(Usage:\)\{0,1\} *//p}' | sed '/^$/d')
[ "$(wc -l <<<"$forms")" -ge 2 ] || fail "found too few usage lines in --help: $forms"
while IFS= read -r form; do
    grep -qxF -- "$form" <<<"$synopsis" || fail "the manual page's SYNOPSIS lacks: $form"
done <<<"$forms"

# The option column of --help: "  -o, --output FILE   write ..." gives -o and --output.
options=$("$program" --help | sed -n 's/^ \{2,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
    grep -oE -- '--?[a-z][a-z-]*')
[ "$(wc -l <<<"$options")" -ge 5 ] || fail "found too few options in --help: $options"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "the manual page never names $option"
done

page_version=$(sed -n 's/^\.TH .* "Tonvale \([^"]*\)".*/\1/p' "$page")
program_version=$("$program" --version | sed -n 's/^tonvale-cli //p')
[ -n "$program_version" ] && [ "$page_version" = "$program_version" ] ||
    fail "the manual page is of version '$page_version', the program of '$program_version'"
echo "$(wc -w <<<"$options") options of --help all named; version $page_version"

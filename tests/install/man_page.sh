#!/usr/bin/env bash
# A man page renders without a warning, has the sections named, and names
# every option that the program's --help lists.
#
#   man_page.sh MAN_PAGE PROGRAM SECTION...
set -euo pipefail
page="$1"
program="$2"
shift 2
source "$(dirname "$0")/common.sh"
command -v groff >/dev/null && command -v man >/dev/null || { echo "no groff and man to render it with"; exit 77; }

groff -ww -z -man "$page" 2>"$work/groff.err"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err" >&2; fail "groff warns about the man page"; }

# Wide enough that no line is broken, so that no option is hyphenated.
MANWIDTH=1000 man -l "$page" >"$work/page.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns about the man page"; }
for section in "$@"; do
  grep -q "^$section\$" "$work/page.txt" || fail "the man page has no $section section"
done

"$program" --help >"$work/help.txt"
grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' "$work/help.txt" | sed 's/^[^-]*//' | sort -u >"$work/options"
[ "$(wc -l <"$work/options")" -gt 2 ] || fail "no options found in --help"
missing=()
while read -r option; do
  grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" "$work/page.txt" || missing+=("$option")
done <"$work/options"
[ ${#missing[@]} -eq 0 ] || fail "the man page does not name ${missing[*]}"
echo "$(basename "$page") renders and names all $(wc -l <"$work/options") options of --help"

#!/usr/bin/env bash
# Every manual page renders without a warning, both through man (as a user
# reads it) and through groff's and mandoc's own checks (mandoc -Tlint
# also wants a date in .TH), and has the sections a reader looks for.
#   check-man-pages.sh PAGE...
set -euo pipefail
failures=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  warnings+=$(groff -man -ww -z "$page" 2>&1)
  warnings+=$(mandoc -Tlint "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || { echo "FAIL: $page has no $section"; failures=$((failures + 1)); }
  done
  if [[ $page == *.1 ]]; then
    for section in ENVIRONMENT "EXIT STATUS" EXAMPLES; do
      grep -q "^$section" <<<"$text" || { echo "FAIL: $page has no $section"; failures=$((failures + 1)); }
    done
  fi
done
[[ $failures -eq 0 ]] && echo "man pages: $# render without warnings"
[[ $failures -eq 0 ]]

#!/usr/bin/env bash
# Adds up what the ctest runs named on the command line reported and prints
# one closing line: "tests: N passed, N failed, N skipped", followed by the
# reasons of the skips in brackets.
#
# A test says why it skips in its skip message (tests/skip_kind.h), which
# ctest keeps in Testing/Temporary/LastTest.log beside the log it was given:
#   "set-up missing: ..."  a program or package the set-up installs (cupsd,
#                          sshd, sshfs) is absent or broken: on a machine the
#                          set-up prepared that never happens, so it fails
#                          the run like a failed test;
#   "machine lacks: ..."   what the machine itself does not offer (inotify,
#                          /dev/fuse): a skip, named on the closing line.
# Any other skip message is a plain skip, also named.
set -euo pipefail
passed=0
failed=0
skipped=0
reasons=()
set_up_missing=0
for log in "$@"; do
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ -z "$line" ]]; then
    echo "test-summary: no ctest result in $log" >&2
    exit 1
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  # ctest counts a skipped test among the passed ones and lists it under
  # "The following tests did not run:" as "(Skipped)".
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
  [[ $skips -eq 0 ]] && continue

  details="$(dirname "$log")/Testing/Temporary/LastTest.log"
  if [[ ! -f "$details" ]]; then
    reasons+=("reason not recorded in $log")
    continue
  fi
  # The first line of each skip message (the line after gtest's "Skipped"),
  # with control characters shown as '?' and long reasons cut.
  while IFS= read -r reason; do
    [[ -z "$reason" ]] && continue
    [[ "$reason" == "set-up missing: "* ]] && set_up_missing=$((set_up_missing + 1))
    reasons+=("$reason")
  done < <(awk '/: Skipped$/ { getline; print }' "$details" |
           LC_ALL=C sed -E 's/[[:cntrl:]]/?/g; s/^(.{120}).+/\1.../')
done

closing="tests: $passed passed, $failed failed, $skipped skipped"
if [[ ${#reasons[@]} -gt 0 ]]; then
  named=$(printf '%s\n' "${reasons[@]}" | sort | uniq -c |
          sed -E 's/^ *1 //; s/^ *([0-9]+) (.*)/\2 (x\1)/' | paste -sd ';' - | sed 's/;/; /g')
  closing="$closing ($named)"
fi
if [[ $set_up_missing -gt 0 ]]; then
  echo "test-summary: $set_up_missing test(s) skipped for want of what the set-up installs;" \
       "run scripts/ensure-deps.sh as root" >&2
fi
echo "$closing"
[[ $failed -eq 0 && $set_up_missing -eq 0 ]]

#!/usr/bin/env bash
# Adds up what the ctest runs named on the command line reported and prints
# one closing line: "tests: N passed, N failed".
set -euo pipefail
passed=0
failed=0
for log in "$@"; do
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ -z "$line" ]]; then
    echo "test-summary: no ctest result in $log" >&2
    exit 1
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "tests: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

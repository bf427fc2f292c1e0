#!/usr/bin/env bash
# Runs every benchmark the build made and prints their rows as one table:
# measure, unit, ours and the reference (median and minimum of the rounds),
# and the ratio ours / reference (median of the per-round ratios, and the
# ratio of the two minimums). A benchmark's other output goes to standard
# error; one that fails stops the run. Each benchmark runs its own number
# of interleaved rounds (5; 3 for the whole distribution run, whose round
# takes minutes); BENCH_ROUNDS=N (5 or more) gives every one N rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
round_options=()
if [[ -n "${BENCH_ROUNDS:-}" ]]; then
  if ! [[ "$BENCH_ROUNDS" =~ ^[0-9]+$ ]] || (( BENCH_ROUNDS < 5 )); then
    echo "bench: BENCH_ROUNDS must be 5 or more (a median needs them)" >&2
    exit 2
  fi
  round_options=(--rounds "$BENCH_ROUNDS")
fi
# The build lists the benchmarks it made, one path a line.
list=build/bench/benchmarks.txt
if [[ ! -s "$list" ]]; then
  echo "bench: no benchmarks built ($list is missing: run make build)" >&2
  exit 1
fi
mapfile -t benchmarks <"$list"
rows=$(mktemp)
output=$(mktemp)
trap 'rm -f "$rows" "$output"' EXIT
for benchmark in "${benchmarks[@]}"; do
  echo "bench: $(basename "$benchmark")${BENCH_ROUNDS:+, $BENCH_ROUNDS rounds}" >&2
  if ! "$benchmark" "${round_options[@]}" >"$output" 2>&1; then
    cat "$output" >&2
    echo "bench: $(basename "$benchmark") failed" >&2
    exit 1
  fi
  grep -v $'^row\t' "$output" >&2 || true
  grep $'^row\t' "$output" >>"$rows" || true
done

# The table, in Markdown (it goes into the README as it is printed).
awk -F'\t' '
  function figure(v) {
    if (v == "-") return v
    return v >= 100 || v == int(v) ? sprintf("%.0f", v) : sprintf("%.3g", v)
  }
  {
    n++
    cell[n, 1] = $2; cell[n, 2] = $3
    cell[n, 3] = figure($5); cell[n, 4] = figure($6)
    cell[n, 5] = $4; cell[n, 6] = figure($7); cell[n, 7] = figure($8)
    cell[n, 8] = $9; cell[n, 9] = $10
  }
  END {
    split("measure|unit|ours median|ours min|reference|ref. median|ref. min|ratio median|ratio min",
          head, "|")
    for (c = 1; c <= 9; c++) { width[c] = length(head[c]) }
    for (r = 1; r <= n; r++) for (c = 1; c <= 9; c++)
      if (length(cell[r, c]) > width[c]) width[c] = length(cell[r, c])
    line = "|"; rule = "|"
    for (c = 1; c <= 9; c++) {
      line = line sprintf(" %-" width[c] "s |", head[c])
      dashes = ""; for (k = 0; k < width[c]; k++) dashes = dashes "-"
      rule = rule (c >= 3 && c != 5 ? "-" dashes ":|" : "-" dashes "-|")
    }
    print line; print rule
    for (r = 1; r <= n; r++) {
      line = "|"
      for (c = 1; c <= 9; c++)
        line = line sprintf(c >= 3 && c != 5 ? " %" width[c] "s |" : " %-" width[c] "s |", cell[r, c])
      print line
    }
  }' "$rows"

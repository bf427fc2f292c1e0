#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in build-fuzz/, replays the
# saved inputs of fuzz/corpus/<target>/ and gives each target a short run.
# The run is the same every time (a fixed seed and number of inputs, with a
# time cap for slow machines), so a test run never fails by chance; set
# FUZZ_SEED=0 (a random seed), FUZZ_RUNS and FUZZ_SECONDS to explore longer.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
runs=${FUZZ_RUNS:-30000}
seed=${FUZZ_SEED:-1}

if ! ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCLASSROOM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}"

# A sanitizer report ends the run as a failure (never a report printed and
# the run called clean); the canary's overflowing input must fail.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
canary_input=$(mktemp)
printf overflow >"$canary_input"
if build-fuzz/bin/ubsan_canary "$canary_input" >build-fuzz/ubsan_canary.log 2>&1; then
  echo "fuzz: undefined behaviour did not stop a run (see build-fuzz/ubsan_canary.log)"
  rm -f "$canary_input"
  exit 1
fi
rm -f "$canary_input"
echo "fuzz: undefined behaviour stops a run"

for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  bin=build-fuzz/bin/$name
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  mkdir -p "$corpus"
  echo "fuzz: $name, $runs inputs from seed $seed (at most ${seconds}s)"
  "$bin" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix=build-fuzz/"$name"- "$work" "$corpus" \
    >build-fuzz/$name.log 2>&1 || { tail -n 40 build-fuzz/$name.log; exit 1; }
  rm -rf "$work"
done
echo "fuzz: all targets ran clean"

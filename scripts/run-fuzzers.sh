#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in build-fuzz/, replays the
# saved inputs of fuzz/corpus/<target>/ and gives each target a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

if ! ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCLASSROOM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}"

for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  bin=build-fuzz/bin/$name
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=0 "$work" "$corpus" \
    >build-fuzz/$name.log 2>&1 || { tail -n 40 build-fuzz/$name.log; exit 1; }
  rm -rf "$work"
done
echo "fuzz: all targets ran clean"

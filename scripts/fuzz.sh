#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for
# RUNS inputs (default 100000), starting from its committed corpus if any.
#   scripts/fuzz.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100000}
build=${BUILD_DIR:-$root/build-fuzz}
"$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVISTRA_FUZZ=ON -DVISTRA_TESTS=OFF >/dev/null
cmake --build "$build" -j2
for fuzzer in "$build"/fuzz/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  # Seeds: the corpus folder beside the CMakeLists.txt that builds this target.
  folder=$(dirname "$(grep -l "vistra_add_fuzzer($name" "$root"/fuzz/*/CMakeLists.txt | head -n 1)")
  for seeds in "$folder/corpus/$name" "$folder/corpus"; do
    if [ -d "$seeds" ]; then
      find "$seeds" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
      break
    fi
  done
  echo "== $name: $runs runs"
  "$fuzzer" -runs="$runs" -print_final_stats=1 "$corpus" 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY' || true
  rm -rf "$corpus"
done

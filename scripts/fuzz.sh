#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while (default 30 s each).
#   scripts/fuzz.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="$here/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DTAVORIN_FUZZ=ON -DTAVORIN_WITH_QT=OFF \
    -DTAVORIN_TESTS=OFF -DTAVORIN_BENCH=OFF -DTAVORIN_SANITIZE=ON >/dev/null
fi
ninja -C "$build" >/dev/null
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
  echo "== $(basename "$target") for ${seconds}s"
  mkdir -p "$build/corpus/$(basename "$target")"
  "$target" -max_total_time="$seconds" -max_len=512 "$build/corpus/$(basename "$target")"
done

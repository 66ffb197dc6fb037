#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while (default 30 s each).
#   scripts/fuzz.sh [seconds]
# Each target keeps its corpus in build-fuzz/corpus/<target> between runs and also reads the
# hand-written seeds in fuzz/seeds/<target>, if any. The corpus size is printed before and
# after each run: the libraries are instrumented, so inputs that reach new code are kept.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="$here/build-fuzz"

# clang, and its runtime libraries with libFuzzer and the sanitizers.
needs=(clang libclang-rt-dev)
missing=()
for p in "${needs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DTAVORIN_FUZZ=ON -DTAVORIN_WITH_QT=OFF \
    -DTAVORIN_TESTS=OFF -DTAVORIN_BENCH=OFF -DTAVORIN_SANITIZE=ON >/dev/null
fi
# Quiet unless the build fails; then its log says why.
if ! ninja -C "$build" >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi
shopt -s nullglob
count() { find "$1" -type f | wc -l; }
for target in "$build"/fuzz/fuzz_*; do
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  folders=("$corpus")
  seeds="$here/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && folders+=("$seeds")
  before="$(count "$corpus")"
  echo "== $name for ${seconds}s"
  mkdir -p "$build/artifacts"
  "$target" -max_total_time="$seconds" -max_len=512 -artifact_prefix="$build/artifacts/$name-" "${folders[@]}"
  echo "== $name: corpus $before -> $(count "$corpus") inputs"
done

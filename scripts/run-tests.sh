#!/usr/bin/env bash
# Runs the whole test suite of a built tree: every CTest test, offscreen for Qt.
set -euo pipefail
build="$1"
jobs="$(nproc 2>/dev/null || echo 2)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600

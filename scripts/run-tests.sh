#!/usr/bin/env bash
# Runs the whole test suite of a built tree: every CTest test (Qt offscreen, the web view on a
# virtual display), and the wallet tests on SQLite and on a throwaway MariaDB server that lives
# only as long as this run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
jobs="$(nproc 2>/dev/null || echo 2)"
export QT_QPA_PLATFORM=offscreen

server_dir="$(mktemp -d /tmp/tavorin-mariadb-XXXXXX)"
trap '"$here/scripts/mariadb-test-server.sh" stop "$server_dir"' EXIT
TAVORIN_TEST_MARIADB="$("$here/scripts/mariadb-test-server.sh" start "$server_dir")"
export TAVORIN_TEST_MARIADB

cd "$build"
# The web view needs a real display; everything else runs offscreen under it too.
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600
else
  ctest --output-on-failure -j "$jobs" --timeout 600
fi

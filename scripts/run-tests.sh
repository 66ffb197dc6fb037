#!/usr/bin/env bash
# Runs the whole test suite of a built tree: every CTest test (Qt offscreen, the web view on a
# virtual display), the wallet tests on SQLite and on a throwaway MariaDB server, and the shared
# lobby's tests on a throwaway Redis server; both servers live only as long as this run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
jobs="$(nproc 2>/dev/null || echo 2)"
export QT_QPA_PLATFORM=offscreen

server_dir="$(mktemp -d /tmp/tavorin-mariadb-XXXXXX)"
redis_dir="$(mktemp -d /tmp/tavorin-redis-XXXXXX)"
trap '"$here/scripts/mariadb-test-server.sh" stop "$server_dir"; "$here/scripts/redis-test-server.sh" stop "$redis_dir"' EXIT
TAVORIN_TEST_MARIADB="$("$here/scripts/mariadb-test-server.sh" start "$server_dir")"
export TAVORIN_TEST_MARIADB
# The shared lobby's tests run against a throwaway Redis server of their own.
TAVORIN_TEST_REDIS="$("$here/scripts/redis-test-server.sh" start "$redis_dir")"
export TAVORIN_TEST_REDIS

cd "$build"
# The web view needs a real display; everything else runs offscreen under it too.
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600
else
  ctest --output-on-failure -j "$jobs" --timeout 600
fi

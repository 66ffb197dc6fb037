#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   scripts/setup.sh run    install what is missing, build, start the client
#   scripts/setup.sh test   install what is missing, build, run the whole test suite
# Both are idempotent and print nothing of their own when nothing is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVORIN_BUILD_DIR:-$here/build}"
mode="${1:-}"
shift || true

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libmariadb-dev mariadb-server mariadb-client openssl libssl-dev
  libboost1.81-dev libhiredis-dev redis-server libsodium-dev libpcre2-dev
  qt6-base-dev qt6-webengine-dev qt6-websockets-dev libgl-dev
  xvfb xauth fonts-dejavu-core fonts-noto-color-emoji
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_and_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  # Quiet unless something fails; the log shows what.
  if ! ninja -C "$build" >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    exit 1
  fi
}

case "$mode" in
  run)
    install_missing
    configure_and_build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      exec xvfb-run -a "$build/app/tavorin" "$@"
    fi
    exec "$build/app/tavorin" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    exec "$here/scripts/run-tests.sh" "$build"
    ;;
  *)
    echo "usage: scripts/setup.sh run|test [arguments for the client]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# A throwaway Redis server for the shared lobby's tests, in a temporary folder on a free
# loopback port, keeping nothing on disk.
#   scripts/redis-test-server.sh start DIR   prints HOST:PORT on stdout
#   scripts/redis-test-server.sh stop DIR
set -euo pipefail
action="$1"
dir="$2"

stop() {
  if [ -f "$dir/redis.pid" ]; then
    local pid
    pid="$(cat "$dir/redis.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start() {
  mkdir -p "$dir"
  local port=""
  for _ in $(seq 1 50); do
    local candidate=$(( 20000 + RANDOM % 20000 ))
    if port_is_free "$candidate"; then port="$candidate"; break; fi
  done
  [ -n "$port" ] || { echo "no free port for the test Redis server" >&2; exit 1; }
  # No snapshots, no append-only file: the server forgets everything when it stops.
  redis-server --port "$port" --bind 127.0.0.1 --dir "$dir" --save '' --appendonly no \
    --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/server.log" >/dev/null
  for _ in $(seq 1 100); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.05
  done
  redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 || { echo "the test Redis server did not start" >&2; exit 1; }
  printf '%s' "$port" >"$dir/port"
  echo "127.0.0.1:$port"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# A throwaway Redis server for the shared lobby's tests, in a temporary folder on a free
# loopback port, keeping nothing on disk.
#   scripts/redis-test-server.sh start DIR   prints HOST:PORT on stdout
#   scripts/redis-test-server.sh stop DIR
#   scripts/redis-test-server.sh crash DIR    kills the server at once (as a crash would), keeping
#       its folder and port
#   scripts/redis-test-server.sh revive DIR   starts it again, empty, on the same port
set -euo pipefail
action="$1"
dir="$2"

# A killed daemon may linger as a zombie until something reaps it: that counts as gone.
gone() { ! kill -0 "$1" 2>/dev/null || grep -q ') Z' "/proc/$1/stat" 2>/dev/null; }

stop() {
  if [ -f "$dir/redis.pid" ]; then
    local pid
    pid="$(cat "$dir/redis.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do gone "$pid" && break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

crash() {
  [ -f "$dir/redis.pid" ] || { echo "no server is running in $dir" >&2; exit 1; }
  local pid
  pid="$(cat "$dir/redis.pid")"
  kill -9 "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do gone "$pid" && break; sleep 0.05; done
  rm -f "$dir/redis.pid"
}

# Runs the server of DIR on `port` in the background and waits until it answers.
launch() {
  # No snapshots, no append-only file: the server forgets everything when it stops.
  redis-server --port "$port" --bind 127.0.0.1 --dir "$dir" --save '' --appendonly no \
    --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/server.log" >/dev/null
  for _ in $(seq 1 100); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.05
  done
  redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 || { echo "the test Redis server did not start" >&2; exit 1; }
}

start() {
  mkdir -p "$dir"
  port=""
  for _ in $(seq 1 50); do
    local candidate=$(( 20000 + RANDOM % 20000 ))
    if port_is_free "$candidate"; then port="$candidate"; break; fi
  done
  [ -n "$port" ] || { echo "no free port for the test Redis server" >&2; exit 1; }
  launch
  printf '%s' "$port" >"$dir/port"
  echo "127.0.0.1:$port"
}

revive() {
  [ -f "$dir/port" ] || { echo "no server was started in $dir" >&2; exit 1; }
  port="$(cat "$dir/port")"
  launch
}

case "$action" in
  start) start ;;
  stop) stop ;;
  crash) crash ;;
  revive) revive ;;
  *) echo "usage: $0 start|stop|crash|revive DIR" >&2; exit 2 ;;
esac

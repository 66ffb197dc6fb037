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
  # Up to 20 s: on a loaded machine of two cores a server has taken over 5 s to answer.
  for _ in $(seq 1 400); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.05
  done
  redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && return 0
  # Not answering: stop what may have started, so a later try begins clean.
  [ -f "$dir/redis.pid" ] && kill -9 "$(cat "$dir/redis.pid")" 2>/dev/null || true
  rm -f "$dir/redis.pid"
  return 1
}

# A free port can be taken by another test between the check and the server's bind: three
# tries, each on a port of its own.
start() {
  mkdir -p "$dir"
  for _ in 1 2 3; do
    port=""
    for _ in $(seq 1 50); do
      local candidate=$(( 20000 + RANDOM % 20000 ))
      if port_is_free "$candidate"; then port="$candidate"; break; fi
    done
    [ -n "$port" ] || { echo "no free port for the test Redis server" >&2; exit 1; }
    if launch; then
      printf '%s' "$port" >"$dir/port"
      echo "127.0.0.1:$port"
      return 0
    fi
  done
  echo "the test Redis server did not start" >&2
  exit 1
}

revive() {
  [ -f "$dir/port" ] || { echo "no server was started in $dir" >&2; exit 1; }
  port="$(cat "$dir/port")"
  launch || { echo "the test Redis server did not start again" >&2; exit 1; }
}

case "$action" in
  start) start ;;
  stop) stop ;;
  crash) crash ;;
  revive) revive ;;
  *) echo "usage: $0 start|stop|crash|revive DIR" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# A throwaway MariaDB server for the wallet tests, in a temporary folder on a free loopback
# port, with a user and a random password of its own.
#   scripts/mariadb-test-server.sh start DIR [TLS]   prints the connection setting on stdout;
#       with TLS, a folder holding ca.pem, server.pem and server.key, the server offers TLS
#   scripts/mariadb-test-server.sh stop DIR
#   scripts/mariadb-test-server.sh restart DIR   kills the server started in DIR at once (as a
#       crash would) and starts it again on the same data folder and port
set -euo pipefail
action="$1"
dir="$2"
tls="${3:-}"

stop() {
  if [ -f "$dir/mariadbd.pid" ]; then
    local pid
    pid="$(cat "$dir/mariadbd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Runs the server of DIR on `port` in the background (the data folder must be set up).
launch() {
  local me
  me="$(id -un)"
  mariadbd --no-defaults --user="$me" --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mariadb.sock" \
    --pid-file="$dir/mariadbd.pid" --port="$port" --bind-address=127.0.0.1 \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --skip-name-resolve \
    --max-connections=200 ${tls:+--ssl-ca="$tls/ca.pem" --ssl-cert="$tls/server.pem" --ssl-key="$tls/server.key"} \
    >>"$dir/server.log" 2>&1 &
  for _ in $(seq 1 300); do
    [ -S "$dir/mariadb.sock" ] && mariadb --no-defaults --socket="$dir/mariadb.sock" -uroot -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
}

restart() {
  [ -f "$dir/port" ] || { echo "no server was started in $dir" >&2; exit 1; }
  port="$(cat "$dir/port")"
  tls="$(cat "$dir/tls" 2>/dev/null || true)"
  if [ -f "$dir/mariadbd.pid" ]; then
    local pid
    pid="$(cat "$dir/mariadbd.pid")"
    kill -CONT "$pid" 2>/dev/null || true
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/mariadbd.pid" "$dir/mariadb.sock"
  fi
  launch
}

start() {
  # Each server keeps its temporary tables in its own folder: servers set up at the same
  # time (the test command's and those a test starts itself) otherwise clash in /tmp.
  mkdir -p "$dir/data" "$dir/tmp"
  local me
  me="$(id -un)"
  mariadb-install-db --no-defaults --user="$me" --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1
  local port=""
  for _ in $(seq 1 50); do
    local candidate=$(( 20000 + RANDOM % 20000 ))
    if port_is_free "$candidate"; then port="$candidate"; break; fi
  done
  [ -n "$port" ] || { echo "no free port for the test MariaDB server" >&2; exit 1; }
  printf '%s' "$port" >"$dir/port"
  printf '%s' "$tls" >"$dir/tls"
  launch
  local password
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  mariadb --no-defaults --socket="$dir/mariadb.sock" -uroot <<SQL
CREATE DATABASE tavorin_test;
CREATE USER 'tavorin'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'tavorin'@'127.0.0.1';
SQL
  echo "SERVER=127.0.0.1;PORT=$port;DATABASE=tavorin_test;UID=tavorin;PASSWORD=$password;"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  restart) restart ;;
  *) echo "usage: $0 start|stop|restart DIR" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# The wallet's run under a failing server: two clients of one player, each its own process
# with its own outbox, play, credit payments and cash out for SECONDS (default 30) on a fresh
# wallet while this script pauses, resumes, kills and restarts a MariaDB server of its own.
# The second client quits halfway and starts again on its outbox. Then, with the server up,
# both clients run until their outboxes are empty and the check prints its figures; the
# script exits with the check's status.
#   scripts/wallet-stress.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-30}"
program="$build/bench/bench_WalletStress"
[ -x "$program" ] || { echo "$program is missing: build it with ninja -C $build bench_WalletStress" >&2; exit 2; }

work="$(mktemp -d /tmp/tavorin-wallet-stress-XXXXXX)"
server="$work/server"
player="stress-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
clients=()
cleanup() {
  for pid in "${clients[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$server/mariadbd.pid" ] && kill -CONT "$(cat "$server/mariadbd.pid")" 2>/dev/null || true
  "$here/scripts/mariadb-test-server.sh" stop "$server" || true
  rm -rf "$work"
}
trap cleanup EXIT

setting="$("$here/scripts/mariadb-test-server.sh" start "$server")"
mkdir -p "$work/a" "$work/b"
# The schema is there before the clients start, as it is on a deployed server.
"$program" schema "$setting"

half=$(awk "BEGIN { print $seconds / 2 }")
"$program" play "$setting" "$work/a" "$player" "$seconds" settle >"$work/a/out" 2>"$work/a/log" &
clients+=($!)
( "$program" play "$setting" "$work/b" "$player" "$half" >"$work/b/out" 2>"$work/b/log" &&
  "$program" play "$setting" "$work/b" "$player" "$half" >>"$work/b/out" 2>>"$work/b/log" ) &
clients+=($!)

# The faults: a quiet spell, then a pause of the server or a kill and restart.
pauses=0 restarts=0
end=$(( SECONDS + ${seconds%.*} ))
sleep 2
while [ "$SECONDS" -lt "$end" ]; do
  sleep "0.$(( RANDOM % 9 + 1 ))"
  pid="$(cat "$server/mariadbd.pid")"
  if [ $(( RANDOM % 2 )) -eq 0 ]; then
    kill -STOP "$pid"; sleep "$(( RANDOM % 2 + 1 )).$(( RANDOM % 10 ))"; kill -CONT "$pid"
    pauses=$(( pauses + 1 ))
  else
    "$here/scripts/mariadb-test-server.sh" restart "$server"
    restarts=$(( restarts + 1 ))
  fi
  sleep "$(( RANDOM % 2 )).$(( RANDOM % 10 ))"
done
status=0
for pid in "${clients[@]}"; do wait "$pid" || status=$?; done
clients=()
echo "server faults: $pauses pauses, $restarts kills and restarts"
cat "$work/a/out" "$work/b/out"
[ "$status" -eq 0 ] || { echo "a client failed ($status); its log:" >&2; tail -20 "$work"/*/log >&2; exit 1; }

"$program" flush "$setting" "$work/a" "$player" 2>>"$work/a/log"
"$program" flush "$setting" "$work/b" "$player" 2>>"$work/b/log"
# Once more, so that the first client's record has seen what the second one's flush applied.
"$program" flush "$setting" "$work/a" "$player" 2>>"$work/a/log"
echo "wallet log lines: $(cat "$work"/*/log | wc -l) (failures the clients logged while the server was away)"
"$program" check "$setting" "$player" 1000 "$work/a" "$work/b"

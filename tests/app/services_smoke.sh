#!/usr/bin/env bash
# tavorin-services as a program: its options, one listening line on free ports, the policy page
# on the HTTP port, the SQLite files in the data folder, and a clean stop on SIGTERM.
set -euo pipefail
services="$1"
work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

"$services" --help | grep -q -- "--http-port N" || { echo "help lacks --http-port"; exit 1; }
if "$services" --port 70000 2>/dev/null; then echo "a port out of range accepted"; exit 1; fi
if "$services" --tls-cert only.pem 2>/dev/null; then echo "a certificate without its key accepted"; exit 1; fi

if timeout 5 "$services" --port 0 --http-port 0 --data "$work/data" 2>"$work/err"; then echo "ran the stand-in payments unasked"; exit 1; fi
grep -q -- "--allow-payment-stand-in" "$work/err" || { echo "no word of the stand-in: $(cat "$work/err")"; exit 1; }

"$services" --port 0 --http-port 0 --data "$work/data" --allow-payment-stand-in >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do [[ -s "$work/out" ]] && break; sleep 0.05; done
line="$(head -n1 "$work/out")"
[[ "$line" =~ ^tavorin-services\ listening\ ws=ws://127\.0\.0\.1:([0-9]+)\ http=http://127\.0\.0\.1:([0-9]+)$ ]] ||
  { echo "listening line: '$line' ($(cat "$work/err"))"; exit 1; }
http="${BASH_REMATCH[2]}"
exec 3<>"/dev/tcp/127.0.0.1/$http"
printf 'GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$http" >&3
status="$(head -n1 <&3)"
exec 3<&-
[[ "$status" == "HTTP/1.1 200"* ]] || { echo "policy page: $status"; exit 1; }
[[ -e "$work/data/players.sqlite" && -e "$work/data/wallet.sqlite" ]] || { echo "no SQLite files in the data folder"; exit 1; }

kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 0 ]] || { echo "stopped with $rc"; exit 1; }
[[ "$(wc -l <"$work/out")" -eq 1 ]] || { echo "more than one line on stdout"; exit 1; }
echo "services smoke test passed"

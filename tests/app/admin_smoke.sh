#!/usr/bin/env bash
# tavorin-admin against a fresh local wallet: record a payment, read it back, refuse bad input.
set -euo pipefail
admin="$1"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
out="$("$admin" payment A1B2C3 250)"
[[ "$out" == "payment key "*$'\n'"recorded payment row "*": 250 coins for A1B2C3" ]] || { echo "payment: $out"; exit 1; }
key="$(head -n1 <<<"$out")"; key="${key#payment key }"
again="$("$admin" payment A1B2C3 250 --key "$key")"
[[ "$again" == "payment $key was recorded before as row "*"; nothing recorded now" ]] || { echo "re-run: $again"; exit 1; }
[[ "$("$admin" pending)" == "no pending cash-out" ]] || { echo "pending"; exit 1; }
[[ "$("$admin" player A1B2C3)" == "no wallet row for A1B2C3" ]] || { echo "player"; exit 1; }
if "$admin" settle 12 17.85 --status 0 2>/dev/null; then echo "status 0 accepted"; exit 1; fi
if "$admin" settle 12 2>/dev/null; then echo "settle without the amount shown accepted"; exit 1; fi
if "$admin" settle 12 17.85 2>"$XDG_DATA_HOME/err"; then echo "settled a row that does not exist"; exit 1; fi
grep -q "no cash-out row 12; nothing settled" "$XDG_DATA_HOME/err" || { echo "settle: $(cat "$XDG_DATA_HOME/err")"; exit 1; }
if "$admin" payment A1B2C3 -5 2>/dev/null; then echo "negative payment accepted"; exit 1; fi
if TAVORIN_connString="SERVER=a;DATABASE=b;PASSWORD=hunter2;Bogus=1" "$admin" pending 2>"$XDG_DATA_HOME/err"; then
  echo "bad connString accepted"; exit 1
fi
grep -q "unknown key: Bogus" "$XDG_DATA_HOME/err" || { echo "no clear error"; exit 1; }
if grep -q hunter2 "$XDG_DATA_HOME/err"; then echo "password shown"; exit 1; fi
echo "admin smoke test passed"

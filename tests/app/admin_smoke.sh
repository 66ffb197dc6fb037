#!/usr/bin/env bash
# tavorin-admin against a fresh local wallet: record a payment, read it back, refuse bad input,
# and refuse to run on a wallet the operator did not name.
set -euo pipefail
admin="$1"
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"' EXIT
wallet="$XDG_DATA_HOME/tavorin/wallet.sqlite"
# No connString and no --local-wallet: nothing runs, no wallet appears.
if "$admin" pending 2>"$XDG_DATA_HOME/err"; then echo "ran on a wallet nobody named"; exit 1; fi
grep -q "no wallet named" "$XDG_DATA_HOME/err" || { echo "no clear error without a wallet"; exit 1; }
[[ ! -e "$wallet" ]] || { echo "a wallet was created"; exit 1; }
out="$("$admin" --local-wallet payment A1B2C3 250)"
[[ "$out" == "payment key "*$'\n'"recorded payment row "*": 250 coins for A1B2C3" ]] || { echo "payment: $out"; exit 1; }
key="$(head -n1 <<<"$out")"; key="${key#payment key }"
again="$("$admin" --local-wallet payment A1B2C3 250 --key "$key")"
[[ "$again" == "payment $key was recorded before as row "*"; nothing recorded now" ]] || { echo "re-run: $again"; exit 1; }
[[ "$("$admin" pending --local-wallet)" == "no pending cash-out" ]] || { echo "pending"; exit 1; }
[[ "$("$admin" --local-wallet player A1B2C3)" == "no wallet row for A1B2C3" ]] || { echo "player"; exit 1; }
if "$admin" --local-wallet settle 12 17.85 --status 0 2>/dev/null; then echo "status 0 accepted"; exit 1; fi
if "$admin" --local-wallet settle 12 2>/dev/null; then echo "settle without the amount shown accepted"; exit 1; fi
if "$admin" --local-wallet settle 12 17.85 2>"$XDG_DATA_HOME/err"; then echo "settled a row that does not exist"; exit 1; fi
grep -q "no cash-out row 12; nothing settled" "$XDG_DATA_HOME/err" || { echo "settle: $(cat "$XDG_DATA_HOME/err")"; exit 1; }
if "$admin" --local-wallet payment A1B2C3 -5 2>/dev/null; then echo "negative payment accepted"; exit 1; fi
if TAVORIN_connString="SERVER=a;DATABASE=b;PASSWORD=hunter2;Bogus=1" "$admin" pending 2>"$XDG_DATA_HOME/err"; then
  echo "bad connString accepted"; exit 1
fi
grep -q "part 4 (after PASSWORD) has an unknown key" "$XDG_DATA_HOME/err" || { echo "no clear error"; exit 1; }
if grep -q -e hunter2 -e Bogus "$XDG_DATA_HOME/err"; then echo "part of the setting shown"; exit 1; fi
# A later empty connString in the settings file, and a folder where the default file belongs.
settings="$XDG_CONFIG_HOME/named.conf"
printf 'connString = SERVER=a;DATABASE=b;PASSWORD=hunter2\nconnString =\n' >"$settings"
if "$admin" --settings "$settings" --local-wallet pending 2>"$XDG_DATA_HOME/err"; then echo "duplicate key accepted"; exit 1; fi
grep -qF "$settings:2: 'connString' is set a second time (first on line 1)" "$XDG_DATA_HOME/err" || { echo "duplicate: $(cat "$XDG_DATA_HOME/err")"; exit 1; }
mkdir -p "$XDG_CONFIG_HOME/tavorin/settings.conf"
if "$admin" --local-wallet pending 2>"$XDG_DATA_HOME/err"; then echo "folder as settings file accepted"; exit 1; fi
grep -qF "cannot read the settings file $XDG_CONFIG_HOME/tavorin/settings.conf: it is a folder" "$XDG_DATA_HOME/err" || { echo "folder: $(cat "$XDG_DATA_HOME/err")"; exit 1; }
echo "admin smoke test passed"

#!/usr/bin/env bash
# Plays a folder of scripts as successive launches of an online run on one profile, against a
# real account service on an ephemeral loopback port with a fresh SQLite file:
#   run_online.sh MINDI MINDI_BACKEND FOLDER
# Lines of a script prepare its launch:
#   "# service: stopped"        the service is stopped first;
#   "# save: damaged"           the profile's saved game is spoilt first;
#   "# account: add-coins N"    the device's account gets N coins first, through the service's
#                               own API as another session of the same device would.
set -euo pipefail
mindi="$1"
backend="$2"
folder="$3"
name="$(basename "$folder")"
work="$PWD/e2e-online/$name"
rm -rf "$work"
mkdir -p "$work/data" "$work/service" shots
"$backend" --port 0 --db "$work/service/backend.sqlite3" >"$work/service/out.txt" 2>&1 &
service=$!
stop() { kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; }
trap stop EXIT
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/service/out.txt")"
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the account service did not start"; cat "$work/service/out.txt"; exit 1; }
profile="$work/data/mindi/default"
add_coins() { # AMOUNT
    local id ticket
    id="$(head -c 30 "$profile/device-id")"
    ticket="$(curl -sf -X POST "http://127.0.0.1:$port/Client/LoginWithCustomID" \
        -d "{\"TitleId\":\"MINDI\",\"CustomId\":\"$id\",\"CreateAccount\":false}" |
        sed -n 's/.*"SessionTicket":"\([^"]*\)".*/\1/p')"
    [ -n "$ticket" ] || { echo "no session for the device's account"; exit 1; }
    curl -sf -X POST "http://127.0.0.1:$port/Client/AddUserVirtualCurrency" -H "X-Authorization: $ticket" \
        -d "{\"Amount\":$1,\"VirtualCurrency\":\"CN\"}" >/dev/null
}
for script in "$folder"/*.txt; do
    if grep -q '^# service: stopped' "$script"; then
        stop
    fi
    if grep -q '^# save: damaged' "$script"; then
        printf '{"format": 1, "values": {"coins": ' >"$profile/preferences.json"
    fi
    amount="$(sed -n 's/^# account: add-coins \([0-9]*\)$/\1/p' "$script")"
    if [ -n "$amount" ]; then
        add_coins "$amount"
    fi
    echo "== $(basename "$script")"
    XDG_DATA_HOME="$work/data" "$mindi" --offscreen --fast --online --service "http://127.0.0.1:$port" \
        --script "$script"
done

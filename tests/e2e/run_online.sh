#!/usr/bin/env bash
# Plays a folder of scripts as successive launches of an online run on one profile, against a
# real account service on an ephemeral loopback port with a fresh SQLite file, and a relay of
# its own on another (its chat takes the service's tickets), so no launch reaches the loopback
# defaults:
#   run_online.sh MINDI MINDI_BACKEND MINDI_RELAY FOLDER
# Lines of a script prepare its launch:
#   "# service: stopped"        the service is stopped first;
#   "# service: gateway only"   the service is stopped and a gateway answers in its place,
#                               healthy itself but failing every call (gateway.pl);
#   "# service: another title"  the service is started again on the same database for another
#                               title, so it answers but refuses this title's logins;
#   "# save: damaged"           the profile's saved game is spoilt first;
#   "# account: add-coins N"    the device's account gets N coins first, through the service's
#                               own API as another session of the same device would.
# A file service.admin in the folder holds admin commands for the service (one per line, quoted
# words as in a shell), run on the fresh database before the service starts; a line "# args: ..."
# adds options to a script's launch (e.g. a seed for the deals). Every advertising unit starts
# at no fill; "ads-set-fill all all 1" there serves advertisements.
set -euo pipefail
mindi="$1"
backend="$2"
relay="$3"
folder="$4"
name="$(basename "$folder")"
work="$PWD/e2e-online/$name"
rm -rf "$work"
mkdir -p "$work/data" "$work/service" shots
# The service serves no advertisements unless a folder's service.admin asks for them, so a
# script meets an interstitial only where it expects one.
"$backend" admin ads-set-fill all all 0 --db "$work/service/backend.sqlite3" >/dev/null
if [ -f "$folder/service.admin" ]; then
    while IFS= read -r line; do
        case "$line" in '' | '#'*) continue ;; esac
        # xargs splits the words as the shell would, quotes included, without running the line.
        printf '%s\n' "$line" |
            DB="$work/service/backend.sqlite3" xargs sh -c '"$0" admin "$@" --db "$DB"' "$backend" >/dev/null
    done <"$folder/service.admin"
fi
service=""
port=""
relay_pid=""
stop() {
    [ -n "$service" ] || return 0
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
    service=""
}
stop_all() {
    stop
    [ -n "$relay_pid" ] || return 0
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
}
trap stop_all EXIT
# Starts a program that prints "listening on ADDRESS:PORT" and takes its port.
serve() { # NAME COMMAND...
    local name="$1"
    shift
    "$@" >"$work/service/$name.txt" 2>&1 &
    service=$!
    port=""
    for _ in $(seq 1 100); do
        # The program may not have opened its output yet.
        port="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/service/$name.txt" 2>/dev/null || true)"
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "$name did not start"; cat "$work/service/$name.txt"; exit 1; }
}
serve out "$backend" --port 0 --db "$work/service/backend.sqlite3"
backend_pid="$service"
service_port="$port"
# The relay goes on through the service's stops and restarts, as the real one would.
serve relay "$relay" --port 0 --ticket-key-file "$work/service/backend.sqlite3.key"
relay_pid="$service"
relay_url="ws://127.0.0.1:$port/"
service="$backend_pid"
port="$service_port"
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
    if grep -q '^# service: gateway only' "$script"; then
        stop
        serve gateway perl "$(dirname "$0")/gateway.pl"
    fi
    if grep -q '^# service: another title' "$script"; then
        stop
        serve another "$backend" --port 0 --db "$work/service/backend.sqlite3" --title-id ANOTHER-TITLE
    fi
    if grep -q '^# save: damaged' "$script"; then
        printf '{"format": 1, "values": {"coins": ' >"$profile/preferences.json"
    fi
    amount="$(sed -n 's/^# account: add-coins \([0-9]*\)$/\1/p' "$script")"
    if [ -n "$amount" ]; then
        add_coins "$amount"
    fi
    echo "== $(basename "$script")"
    extra=()
    args_line="$(grep -m1 '^# args:' "$script" || true)"
    if [ -n "$args_line" ]; then
        read -r -a extra <<< "${args_line#\# args:}"
    fi
    XDG_DATA_HOME="$work/data" "$mindi" --offscreen --fast --online --service "http://127.0.0.1:$port" \
        --relay "$relay_url" "${extra[@]}" --script "$script"
done

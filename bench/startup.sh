#!/usr/bin/env bash
# Time to the first frame, cold (empty art cache) and warm (second launch), for the intro and the
# table: bench/startup.sh MINDI [runs]. Runs offscreen on a scratch profile and cache, as the
# offline title, so no run looks for or starts an account service (ONLINE=1: as the online
# title against a service address where nothing answers, which adds the one look for it).
set -euo pipefail
mindi="$1"
runs="${2:-7}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" SDL_AUDIODRIVER=dummy
summary() { sort -n | awk '{v[NR]=$1} END {printf "min %6.1f  median %6.1f  max %6.1f ms  (%d runs)\n", v[1], (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2), v[NR], NR}'; }
for screen in intro table; do
    args=(--offscreen --bench-startup --offline)
    [ "${ONLINE:-0}" = 1 ] && args=(--offscreen --bench-startup --service http://127.0.0.1:9)
    [ "$screen" = table ] && args+=(--table offline --seed 3)
    cold=() warm=()
    for i in $(seq 1 "$runs"); do
        # A fresh player each time (a table takes its stake), and for the cold run no art kept.
        rm -rf "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
        cold+=("$("$mindi" "${args[@]}" | awk '/first frame/ {print $3}')")
        rm -rf "$XDG_DATA_HOME"
        warm+=("$("$mindi" "${args[@]}" | awk '/first frame/ {print $3}')")
    done
    printf '%-6s cold: ' "$screen"; printf '%s\n' "${cold[@]}" | summary
    printf '%-6s warm: ' "$screen"; printf '%s\n' "${warm[@]}" | summary
done

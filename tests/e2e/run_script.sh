#!/usr/bin/env bash
# Runs one script against the real program on a fresh profile: run_script.sh MINDI SCRIPT [ARGS...]
set -euo pipefail
mindi="$1"
script="$2"
shift 2
name="$(basename "$script" .txt)"
data="$PWD/e2e-data/$name"
rm -rf "$data"
mkdir -p "$data" shots
# Scripts named demo_* drive the demo scene.
extra=()
case "$name" in demo_*) extra=(--demo) ;; esac
# A line "# args: ..." in the script adds options (e.g. a table to start at).
args_line="$(grep -m1 '^# args:' "$script" || true)"
if [ -n "$args_line" ]; then
    read -r -a more <<< "${args_line#\# args:}"
    extra+=("${more[@]}")
fi
# The offline title: these scripts play on the device alone and never reach for a service.
XDG_DATA_HOME="$data" exec "$mindi" --offline --offscreen --fast "${extra[@]}" --script "$script" "$@"

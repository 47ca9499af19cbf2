#!/usr/bin/env bash
# Runs the scripts of a folder in name order as successive launches on one fresh profile:
# run_sequence.sh MINDI FOLDER
set -euo pipefail
mindi="$1"
folder="$2"
name="$(basename "$folder")"
data="$PWD/e2e-data/seq-$name"
rm -rf "$data"
mkdir -p "$data" shots
for script in "$folder"/*.txt; do
    echo "launch: $(basename "$script")"
    XDG_DATA_HOME="$data" "$mindi" --offline --offscreen --fast --script "$script"
done

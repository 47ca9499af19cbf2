#!/usr/bin/env bash
# The full kill loop: a scripted table game killed with SIGKILL at random moments, 100 times on
# one profile (ctest runs a few). Usage: bench/kill_loop.sh [BUILD_DIR] [ITERATIONS] [SEED]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/debug}"
export MINDI_KILL_ITERATIONS="${2:-100}"
export MINDI_KILL_SEED="${3:-8}"
export MINDI_ASSETS="$root/assets"
export MINDI_GENERATED_ASSETS="$build/generated-assets"
cmake --build "$build" --target app_tests mindi
exec "$build/tests/app/app_tests" --gtest_filter='KillLoop.*'

#!/usr/bin/env bash
# The window-start benchmark in a Release build of its own, without sanitizers.
#   bench/app/run.sh [--songs=1000,5000] [--repeat=5]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-app}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target bench_window_start veziz -j 2
exec "$build/bin/bench_window_start" "$@"

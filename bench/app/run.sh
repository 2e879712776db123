#!/usr/bin/env bash
# The window's benchmarks in a Release build of their own, without sanitizers.
#   bench/app/run.sh [--songs=1000,5000] [--repeat=5]   the window's start
#   bench/app/run.sh sort [--songs=30000] [--repeat=7]  sorting and filtering the song list
#   bench/app/run.sh --idle=60 [--songs=20000] [--repeat=3]  the idle window, watched and not
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-app}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF >/dev/null
if [[ "${1:-}" == "sort" ]]; then
  shift
  cmake --build "$build" --target bench_song_list -j 2
  exec "$build/bin/bench_song_list" "$@"
fi
cmake --build "$build" --target bench_window_start veziz -j 2
exec "$build/bin/bench_window_start" "$@"

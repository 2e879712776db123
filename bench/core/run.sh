#!/usr/bin/env bash
# The catalogue benchmark in a Release build of its own, without sanitizers.
#   bench/core/run.sh [bench_catalogue options]
# e.g. bench/core/run.sh --songs=1000,5000 --engines=embedded,shell --ramdisk=/dev/shm
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-core}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target bench_catalogue -j 2
exec "$build/bin/bench_catalogue" "$@"

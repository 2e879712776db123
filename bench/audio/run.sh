#!/usr/bin/env bash
# The audio readers' benchmark in a Release build of its own, without sanitizers.
#   bench/audio/run.sh [--files=N] [google benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-audio}
# ccache, where it is installed, only speeds up the build.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target bench_audio_readers veziz -j 2
exec "$build/bin/bench_audio_readers" "$@"

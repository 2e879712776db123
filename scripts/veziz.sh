#!/usr/bin/env bash
# Runs veziz from a clone: builds it first when needed (RelWithDebInfo, in
# build/run, the folder scripts/run.sh uses), then passes the arguments on.
#   scripts/veziz.sh demo-player /tmp/velmora
#   scripts/veziz.sh --help
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/run

if [[ ! -f $build/build.ninja ]]; then
  bash "$root/scripts/setup.sh" >&2
  echo "veziz.sh: building veziz in build/run (the first time takes a few minutes)" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=OFF \
    -DVELMORA_BUILD_TESTS=OFF >/dev/null
fi
# Quiet when veziz is up to date; the compiler's messages when something fails.
if ! log=$(cmake --build "$build" --target veziz -j "$(nproc)" 2>&1); then
  echo "$log" >&2
  exit 1
fi
exec "$build/bin/veziz" "$@"

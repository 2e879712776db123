#!/usr/bin/env bash
# Installs what is missing, builds both programs (RelWithDebInfo, in build/run;
# scripts/veziz.sh runs veziz from there) and starts the window. Arguments are
# passed on to the window (velmora-veziz --help lists them).
#   scripts/run.sh
#   VELMORA_DRIVE_ROOTS=/path/to/drive scripts/run.sh    # look for the player there
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty and QT_QPA_PLATFORM is unset), so the window cannot open; use the command-line program veziz instead."
  exit 1
fi

bash scripts/setup.sh
build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velmora-veziz veziz -j "$(nproc)"
exec "$build/bin/velmora-veziz" "$@"

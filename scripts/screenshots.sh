#!/usr/bin/env bash
# Takes the window's screenshots in docs/screenshots/ under Xvfb, on a laptop
# screen (1280x800) and on a large screen at twice the scale (2560x1440 with
# QT_SCALE_FACTOR=2, as such screens are used): the main window on the demo
# player, the delete question over it, a rebuild in progress on a full player,
# and the song list sorted and a play list made by a drag on the way.
# velmora_window_driver works the real window as a user does and fails when what
# it sees is wrong; then no picture is replaced.
#   scripts/setup.sh --extras          # xvfb, xauth, python3 and optipng, once
#   scripts/screenshots.sh [BUILD_DIR]  # default build/shots, a Release build
# A build folder made before (for example build/test) is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/shots}
# The full player holds the demo's 33 songs this many times (16,500 songs): its
# rebuild lasts seconds, well beyond the quarter second in which the status bar
# repaints during work; a rebuild of the demo player ends within it.
copies=500

for tool in xvfb-run xauth python3 optipng; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots: $tool is missing; run scripts/setup.sh --extras" >&2
    exit 1
  fi
done
[[ -f "$build/CMakeCache.txt" ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target velmora_window_driver veziz -j 2
veziz=$build/bin/veziz

# A fixed folder, so that the path box shows the same path in every picture.
work=${TMPDIR:-/tmp}/velmora-screenshots
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The demo player, as `veziz demo-player` makes it, with its MyDb.
make_demo() {
  local audio
  audio=$("$veziz" demo-player "$1" 2>/dev/null)
  "$veziz" rebuild "$audio" >/dev/null 2>&1
}

# The full player: the demo player and copies of its songs numbered in front
# ("002 Night Drive.wma"), so that the list sorted by name shows each demo song
# once at the top; its two play lists name the demo's own files. The copies are
# hard links: a full player's worth of names costs no room on the disk.
make_full() {
  local audio=$1/_system/media/audio
  "$veziz" demo-player "$1" >/dev/null 2>&1
  python3 -c '
import os, sys
audio, copies = sys.argv[1], int(sys.argv[2])
songs = [n for n in os.listdir(audio) if n.lower().endswith((".mp3", ".wma"))]
for n in range(2, copies + 1):
    for name in songs:
        os.link(os.path.join(audio, name), os.path.join(audio, "%03d %s" % (n, name)))
' "$audio" "$copies"
  "$veziz" rebuild "$audio" >/dev/null 2>&1
}

# The driver rebuilds the full player and changes nothing else on it, so both
# screens share it; each gets a demo player of its own (songs are deleted).
make_full "$work/FULL"
declare -A scale=([1280x800]=1 [2560x1440]=2)
for size in 1280x800 2560x1440; do
  run=$work/$size
  mkdir -p "$run/home" "$run/shots"
  rm -rf "$work/VELMORA"
  make_demo "$work/VELMORA"
  # In a sanitizer build the session bus Xvfb brings leaks a buffer of its own.
  if ! ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 HOME="$run/home" \
    XDG_CONFIG_HOME="$run/home/.config" VELMORA_REGISTRY="$run/home/registry.reg" \
    VELMORA_DRIVE_ROOTS="$work/VELMORA" QT_SCALE_FACTOR=${scale[$size]} \
    xvfb-run -a -s "-screen 0 ${size}x24" \
    "$build/bin/velmora_window_driver" "$veziz" "$run/shots" "$work/FULL"; then
    echo "screenshots: the driver reported a failure at $size (see above); nothing replaced" >&2
    exit 1
  fi
done
for size in 1280x800 2560x1440; do
  rm -rf "docs/screenshots/$size"
  mkdir -p "docs/screenshots/$size"
  cp "$work/$size/shots/"*.png "docs/screenshots/$size/"
done
# Smaller files, the same pixels.
optipng -quiet -o2 docs/screenshots/*/*.png
echo "screenshots: docs/screenshots/1280x800 and docs/screenshots/2560x1440"

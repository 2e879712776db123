#!/usr/bin/env bash
# Makes the program's PNG icons from data/icons/velmora-veziz.svg, one per size of
# the hicolor theme that is installed: data/icons/hicolor/NxN/apps/velmora-veziz.png.
# The PNGs are committed; run this after changing the SVG. Needs rsvg-convert
# (Debian librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"

command -v rsvg-convert >/dev/null || { echo "make-icons: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 32 48 128 256; do
  out=hicolor/${size}x${size}/apps/velmora-veziz.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio velmora-veziz.svg --output "$out"
  echo "make-icons: $out"
done

#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Only what is missing is installed; apt-get update runs first when something is.
# Works as root or through sudo.
#   scripts/setup.sh              build, test and benchmark packages
#   scripts/setup.sh --extras     also the optional tools: xvfb, xauth, optipng and
#                                 python3 for the screenshots (scripts/screenshots.sh),
#                                 imagemagick for looking at the window by hand; ffmpeg,
#                                 lame, id3v2, kid3-cli and python3 for regenerating the
#                                 audio fixtures; flac and opus-tools (with ffmpeg) for
#                                 the conversion fixtures and benchmark; fp-utils for
#                                 the help file; librsvg2-bin for the icons
#                                 (scripts/make-icons.sh)
#   scripts/setup.sh --package    also dpkg-dev and lintian, for scripts/package.sh
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core qt6-tools-dev qt6-l10n-tools
  libsqlite3-dev sqlite3
  libicu-dev libpcre2-dev libtag1-dev libcli11-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format git
  desktop-file-utils appstream bash-completion groff-base file
)
if [[ "${1:-}" == "--extras" ]]; then
  packages+=(xvfb xauth imagemagick optipng ffmpeg lame id3v2 kid3-cli python3 fp-utils flac opus-tools librsvg2-bin)
fi
if [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev lintian)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all packages present"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Makes the Debian package of both programs: an optimised build without tests
# in build/package (or the folder given), installed by CPack's DEB generator
# with the dependencies dpkg-shlibdeps finds, then checked with lintian.
#   scripts/package.sh [BUILD_DIR]
# The .deb lands in the build folder; install it with
#   sudo apt install ./build/package/velmora-veziz_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --package
build=${1:-build/package}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls -t "$build"/*.deb | head -n1)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Suggests\):/package: &/p'
if command -v lintian >/dev/null; then
  # Errors fail the script; warnings are shown.
  lintian --fail-on error "$deb"
fi

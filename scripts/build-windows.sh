#!/usr/bin/env bash
# The Windows build: cross-compiled with mingw-w64 on Debian, tested under Wine.
#
#   scripts/build-windows.sh [CACHE]
#
# 1. installs the cross compilers, Wine and Xvfb (apt-get);
# 2. fetches Debian's source packages of Qt (qtbase), TagLib, SQLite and PCRE2
#    and builds them for Windows once into CACHE (default ~/.cache/velmora-mingw),
#    with cmake/mingw-w64-x86_64.cmake; GoogleTest comes from /usr/src/googletest;
# 3. builds veziz.exe, velmora-veziz.exe and the test programs (build/windows);
# 4. runs the tests of text, platform, corvutil, audio, db, core and cli under Wine
#    and prints what passed; rebuilds a demo player's MyDb with veziz.exe and
#    compares its .dump with the Linux build's (when one is built);
# 5. makes build/windows/velmora-veziz-windows.zip: the programs with the Qt DLLs,
#    the windows platform plugin, the sqlite3 shell and the mingw runtime DLLs.
#
# Every step prints how long it took. The script sets no priority: run it under
# nice on a shared machine. A dependency whose stamp file is in CACHE
# is not built again, so only the first run is long (Qt alone is about 1000
# compile steps).
# Exit status: 0 when every test program passed, 77 when the toolchain cannot be
# installed on this machine, anything else for a failure.
#   VELMORA_WINDOWS_BUILD_DIR   the build folder (default build/windows)
#   VELMORA_WINDOWS_SKIP_GUI=1  build neither Qt nor the window
#   VELMORA_WINDOWS_JOBS        parallel jobs (default nproc)
#   VELMORA_WINDOWS_STAGE=deps  stop after the dependencies
#   VELMORA_WINDOWS_ONLY_DEP=qt build that one dependency (gtest, cli11, pcre2, taglib, sqlite, qt) and stop
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

cache=${1:-${VELMORA_MINGW_CACHE:-$HOME/.cache/velmora-mingw}}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
src=$cache/src
prefix=$cache/prefix
work=$cache/build
build=${VELMORA_WINDOWS_BUILD_DIR:-$repo/build/windows}
jobs=${VELMORA_WINDOWS_JOBS:-$(nproc)}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
skip_gui=${VELMORA_WINDOWS_SKIP_GUI:-0}
export VELMORA_MINGW_PREFIX=$prefix

step_started=0
step() {
  step_started=$(date +%s)
  echo "windows: $*"
}
step_done() {
  echo "windows: ... $(( $(date +%s) - step_started )) s"
}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "windows: needs root or sudo for: $*" >&2
    return 1
  fi
}

# --- 1. toolchain -----------------------------------------------------------
step "toolchain"
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 xvfb xauth
  cmake ninja-build pkg-config dpkg-dev zip qt6-base-dev qt6-base-dev-tools libgtest-dev
  libgmock-dev libutfcpp-dev libcli11-dev sqlite3)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "windows: installing ${missing[*]}"
  # Exit 77: the Windows build cannot run on this machine (scripts/test.sh skips it).
  { as_root apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
      --no-install-recommends "${missing[@]}"; } || {
    echo "windows: the toolchain cannot be installed here" >&2
    exit 77
  }
fi
step_done

# --- 2. dependencies --------------------------------------------------------
# Debian's source packages, fetched once. apt-get source needs a deb-src line.
fetch_sources() {
  local want=()
  for pkg in "$@"; do
    compgen -G "$src/$pkg-[0-9]*/" >/dev/null || want+=("$pkg")
  done
  [[ ${#want[@]} -eq 0 ]] && return 0
  if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "windows: adding Debian's deb-src line"
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" | as_root tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null
    as_root apt-get update -qq
  fi
  mkdir -p "$src"
  (cd "$src" && apt-get source -qq "${want[@]}")
}

# The one folder of a fetched source package, e.g. qt6-base-6.4.2+dfsg.
source_dir() {
  local d
  d=$(compgen -G "$src/$1-[0-9]*/" | head -n 1)
  echo "${d%/}"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_MINGW_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@"
}

build_qt() {
  local qsrc b=$work/qtbase
  qsrc=$(source_dir qt6-base)
  # A build cut short goes on where it stopped: Qt is long.
  [[ -f "$b/build.ninja" ]] && { cmake --build "$b" -j "$jobs" && cmake --install "$b" >/dev/null; return; }
  # Only Core, Gui, Widgets and the windows platform plugin. The host tools
  # (moc, rcc, uic) are Debian's own Qt of the same version. Fonts come from
  # DirectWrite, so FreeType, the Direct2D plugin, OpenGL and the document
  # writers the window never uses are left out, and precompiled headers
  # shorten the compile.
  cmake -S "$qsrc" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVELMORA_MINGW_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF -DBUILD_WITH_PCH=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_freetype=OFF -DFEATURE_direct2d=OFF -DINPUT_opengl=no \
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_sessionmanager=OFF &&
    cmake --build "$b" -j "$jobs" && cmake --install "$b" >/dev/null
}

build_pcre2() {
  local b=$work/pcre2
  rm -rf "$b"
  cross_cmake -S "$(source_dir pcre2)" -B "$b" -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF &&
    cmake --build "$b" -j "$jobs" && cmake --install "$b" >/dev/null &&
    # A static PCRE2 must be compiled against as one (no dllimport).
    sed -i '/^Cflags:/{/PCRE2_STATIC/!s/$/ -DPCRE2_STATIC/}' "$prefix/lib/pkgconfig/libpcre2-8.pc"
}

build_taglib() {
  local b=$work/taglib
  rm -rf "$b"
  cross_cmake -S "$(source_dir taglib)" -B "$b" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DWITH_ZLIB=OFF -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp &&
    cmake --build "$b" -j "$jobs" && cmake --install "$b" >/dev/null &&
    # A static TagLib must be compiled against as one (no dllimport).
    sed -i '/^Cflags:/{/TAGLIB_STATIC/!s/$/ -DTAGLIB_STATIC/}' "$prefix/lib/pkgconfig/taglib.pc"
}

# SQLite: the library (static) and the sqlite3 shell.
build_sqlite() {
  local s b=$work/sqlite
  s=$(source_dir sqlite3)
  rm -rf "$b"
  mkdir -p "$b"
  local cc=x86_64-w64-mingw32-gcc-posix
  local flags=(-O2 -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_THREADSAFE=1)
  # The amalgamation (sqlite3.c, shell.c) is the same source for every system,
  # made with the host's compiler and tclsh; only it is compiled for Windows.
  (cd "$b" && "$s/configure" --disable-tcl --disable-readline --disable-editline --enable-shared=no \
    >/dev/null && make -s sqlite3.c shell.c) &&
    $cc "${flags[@]}" -c "$b/sqlite3.c" -o "$b/sqlite3.o" &&
    x86_64-w64-mingw32-ar rcs "$b/libsqlite3.a" "$b/sqlite3.o" &&
    $cc "${flags[@]}" -I"$b" "$b/shell.c" "$b/sqlite3.o" -o "$b/sqlite3.exe" -static &&
    mkdir -p "$prefix/lib" "$prefix/include" "$prefix/bin" &&
    cp "$b/libsqlite3.a" "$prefix/lib/" &&
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/" &&
    cp "$b/sqlite3.exe" "$prefix/bin/"
}

# CLI11 is headers only: Debian's copy with its CMake package file, placed in
# the prefix so that the cross build finds it there and nothing else of /usr.
build_cli11() {
  mkdir -p "$prefix/include" "$prefix/share/cmake" &&
    rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11" &&
    cp -r /usr/include/CLI "$prefix/include/" &&
    cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
}

build_gtest() {
  local b=$work/googletest
  rm -rf "$b"
  cross_cmake -S /usr/src/googletest -B "$b" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF &&
    cmake --build "$b" -j "$jobs" && cmake --install "$b" >/dev/null
}

# Builds one dependency unless its stamp says it is already in the cache. Each
# build_* chains its commands with && (set -e does not reach into a function
# called on the left of ||).
dependency() {
  local name=$1
  if [[ -f "$cache/stamps/$name" ]]; then
    echo "windows: $name: in the cache"
    return 0
  fi
  step "$name: building into $prefix"
  "build_$name" >"$cache/$name.log" 2>&1 || {
    echo "windows: $name failed; the last lines of $cache/$name.log:" >&2
    tail -n 30 "$cache/$name.log" >&2
    return 1
  }
  mkdir -p "$cache/stamps"
  touch "$cache/stamps/$name"
  step_done
}

step "sources"
deps=(pcre2 taglib sqlite3)
[[ "$skip_gui" == 1 ]] || deps+=(qt6-base)
fetch_sources "${deps[@]}"
step_done

if [[ -n "${VELMORA_WINDOWS_ONLY_DEP:-}" ]]; then
  dependency "$VELMORA_WINDOWS_ONLY_DEP"
  exit 0
fi
dependency gtest
dependency cli11
dependency pcre2
dependency taglib
dependency sqlite
[[ "$skip_gui" == 1 ]] || dependency qt

[[ "${VELMORA_WINDOWS_STAGE:-}" == deps ]] && exit 0

# --- 3. the programs and the tests ------------------------------------------
step "configure and build in $build"
gui=ON
[[ "$skip_gui" == 1 || ! -f "$cache/stamps/qt" ]] && gui=OFF
[[ "$gui" == OFF ]] && echo "windows: no Qt for Windows in the cache: the window is left out"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_MINGW_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_BUILD_GUI=$gui "${launcher[@]}" >"$build.configure.log" 2>&1 || {
  tail -n 30 "$build.configure.log" >&2
  exit 1
}
cmake --build "$build" -j "$jobs"
step_done

# --- 4. the tests under Wine --------------------------------------------------
# Wine finds the mingw runtime, Qt's DLLs and the sqlite3 shell on WINEPATH; its
# own prefix lives in the cache so that a user's ~/.wine is never touched.
runtime_dirs=()
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [[ -d "$d" ]] && runtime_dirs+=("$d")
done
winepath=$(IFS=';'; echo "${runtime_dirs[*]};$prefix/bin;$build/bin")
export WINEPATH=$winepath
export WINEPREFIX=${WINEPREFIX:-$cache/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
step "tests under Wine (prefix $WINEPREFIX)"
if [[ ! -d "$WINEPREFIX" ]]; then
  wineboot --init >/dev/null 2>&1 || true
fi
cp -f "$prefix/bin/sqlite3.exe" "$build/bin/" 2>/dev/null || true
summary=$build/wine-tests.txt
: >"$summary"
passed=0
failed=0
for exe in "$build"/bin/test_*.exe; do
  name=$(basename "$exe" .exe)
  log=$build/$name.log
  if (cd "$build/bin" && timeout 900 wine "$exe" >"$log" 2>&1); then
    result=passed
    passed=$((passed + 1))
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  cases=$(grep -Eo '^\[  PASSED  \] [0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0)
  bad=$(grep -c '^\[  FAILED  \] [A-Za-z]' "$log" || true)
  printf '%-26s %-6s %4s cases passed, %s failed\n' "$name" "$result" "$cases" "$bad" | tee -a "$summary"
done
step_done

# --- 4b. the same database as on Linux -----------------------------------------
# veziz.exe rebuild under Wine on a demo player must give the MyDb that the Linux
# build gives on the same player, byte for byte in sqlite3's .dump. The Linux
# veziz: VELMORA_LINUX_VEZIZ, else the first of the usual build folders that has one.
linux_veziz=${VELMORA_LINUX_VEZIZ:-}
for candidate in "$repo/build/release/bin/veziz" "$repo/build/test/bin/veziz"; do
  [[ -z "$linux_veziz" && -x "$candidate" ]] && linux_veziz=$candidate
done
step "rebuild under Wine against the Linux build"
if [[ -z "$linux_veziz" ]]; then
  echo "windows: no Linux veziz (build/release or build/test): comparison skipped"
else
  compare=$build/compare
  rm -rf "$compare"
  mkdir -p "$compare/linux" "$compare/windows"
  "$linux_veziz" demo-player "$compare/linux/player" >/dev/null
  "$linux_veziz" rebuild "$compare/linux/player" >/dev/null 2>&1
  (cd "$build/bin" && wine veziz.exe demo-player "$(winepath -w "$compare/windows/player")" >/dev/null &&
    wine veziz.exe rebuild "$(winepath -w "$compare/windows/player")" >/dev/null 2>&1)
  audio=_system/media/audio
  sqlite3 "$compare/linux/player/$audio/MyDb" .dump >"$compare/linux.dump"
  sqlite3 "$compare/windows/player/$audio/MyDb" .dump >"$compare/windows.dump"
  # Every song with its names, and every play list entry, without the ids:
  # when the dumps differ, this tells other ids from other contents.
  rows="select s.cFileName, s.cSongTitle, ar.cArtistName, al.cAlbumTitle, s.iTrackNr, s.iTrackLength,
    s.iNrPlayed, s.iDirId, s.iYear, g.cGenreName, s.iBitRate, s.iSampleRate, s.iFileSize, s.iMediaType
    from songTable s left join artistTable ar using (iArtistId) left join albumTable al using (iAlbumId)
    left join genreTable g using (iGenreId) order by s.cFileName;
    select p.cPlaylistName, p.cFileName, p.iDirId, e.iOrderNr, s.cFileName from playlistTable p
    left join playsongTable e using (iPlaylistId) left join songTable s using (iSongId) order by 1, 4;
    select * from dirTable;"
  sqlite3 "$compare/linux/player/$audio/MyDb" "$rows" >"$compare/linux.rows"
  sqlite3 "$compare/windows/player/$audio/MyDb" "$rows" >"$compare/windows.rows"
  if cmp -s "$compare/linux.dump" "$compare/windows.dump"; then
    echo "windows: MyDb dumps equal byte for byte ($(wc -c <"$compare/linux.dump") bytes)" | tee -a "$summary"
  elif cmp -s "$compare/linux.rows" "$compare/windows.rows"; then
    # The rebuild takes the files in name order, so the ids should not depend
    # on the order the system lists the folder in; say so if they do.
    echo "windows: MyDb dumps NOT byte for byte equal: the same $(wc -l <"$compare/linux.rows") rows" \
      "(songs, names, play list entries) with other ids" | tee -a "$summary"
    diff "$compare/linux.dump" "$compare/windows.dump" | head -n 20
    failed=$((failed + 1))
  else
    echo "windows: MyDb contents differ:" | tee -a "$summary"
    diff "$compare/linux.rows" "$compare/windows.rows" | head -n 20
    failed=$((failed + 1))
  fi
fi
step_done

# --- 5. the zip ------------------------------------------------------------------
step "velmora-veziz-windows.zip"
stage=$build/velmora-veziz
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/bin/veziz.exe" "$prefix/bin/sqlite3.exe" "$stage/"
if [[ -f "$build/bin/velmora-veziz.exe" ]]; then
  cp "$build/bin/velmora-veziz.exe" "$stage/"
  # What windeployqt would copy for a Widgets program: the three libraries and
  # the windows platform plugin.
  for lib in Qt6Core Qt6Gui Qt6Widgets; do cp "$prefix/bin/$lib.dll" "$stage/"; done
  mkdir -p "$stage/platforms"
  cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
fi
# The mingw runtime DLLs that any of the files needs.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  for d in "${runtime_dirs[@]}"; do
    if [[ -f "$d/$dll" ]]; then
      cp "$d/$dll" "$stage/"
      break
    fi
  done
done
(cd "$build" && rm -f velmora-veziz-windows.zip && zip -qr velmora-veziz-windows.zip velmora-veziz)
echo "windows: $build/velmora-veziz-windows.zip ($(du -h "$build/velmora-veziz-windows.zip" | cut -f1))"
step_done

echo "windows: test programs under Wine: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

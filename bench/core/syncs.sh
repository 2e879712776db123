#!/usr/bin/env bash
# Syncs and time of veziz on a player of N songs:
#  - fsync and fdatasync calls, counted with strace -f -c, of one rebuild and of one
#    refresh that finds one new song (on a player on USB every sync costs
#    milliseconds, so this decides how long a rebuild waits for the player);
#  - the wall time of a rebuild with the player on disk and on a RAM disk, side by
#    side (medians of REPEAT runs), and their ratio.
#   bench/core/syncs.sh [SONGS] [ENGINE] [VEZIZ] [REPEAT]
# SONGS defaults to 1000, ENGINE to embedded, REPEAT to 3; VEZIZ is the program to
# measure (default: one built in a Release build of its own, as bench/core/run.sh
# does), so two builds of veziz can be measured side by side. The disk is $TMPDIR
# (default /tmp), the RAM disk $VELMORA_RAMDISK (default /dev/shm).
set -euo pipefail
cd "$(dirname "$0")/../.."
songs=${1:-1000}
engine=${2:-embedded}
veziz=${3:-}
repeat=${4:-3}
if [[ -z $veziz ]]; then
    build=${VELMORA_BENCH_BUILD_DIR:-build/bench-core}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF >/dev/null
    cmake --build "$build" --target veziz -j 2 >/dev/null
    veziz=$build/bin/veziz
fi
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }

disk=$(mktemp -d "${TMPDIR:-/tmp}/velmora-syncs-XXXXXX")
ram=$(mktemp -d "${VELMORA_RAMDISK:-/dev/shm}/velmora-syncs-XXXXXX")
trap 'rm -rf "$disk" "$ram"' EXIT
export VELMORA_REGISTRY=$disk/registry.reg
"$veziz" demo-player "$disk/demo" >/dev/null 2>&1
demo=$disk/demo/_system/media/audio
mapfile -t sources < <(ls "$demo"/*.mp3)

# A player of $songs copies of the demo's MP3 files and its two play list files.
make_player() {
    mkdir -p "$1"
    for ((i = 0; i < songs; i++)); do
        cp "${sources[i % ${#sources[@]}]}" "$(printf '%s/Track %05d.mp3' "$1" "$i")"
    done
    cp "$demo"/*.m3u "$1"/
}

# Total calls of fsync and fdatasync in an strace -c summary.
count() {
    awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' "$1"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median wall time in seconds of $repeat rebuilds of the player at $1.
rebuild_time() {
    for ((r = 0; r < repeat; r++)); do
        local start end
        start=$(date +%s.%N)
        "$veziz" rebuild --engine "$engine" "$1" >/dev/null 2>&1 || echo "(rebuild exited $?)" >&2
        end=$(date +%s.%N)
        echo "$end - $start" | bc
    done | median
}

make_player "$disk/player"
make_player "$ram/player"
ASAN_OPTIONS=detect_leaks=0 strace -f -c -e trace=fsync,fdatasync -o "$disk/rebuild.txt" \
    "$veziz" rebuild --engine "$engine" "$disk/player" >/dev/null 2>&1 || echo "(rebuild exited $?)"
cp "${sources[0]}" "$disk/player/One New Song.mp3"
ASAN_OPTIONS=detect_leaks=0 strace -f -c -e trace=fsync,fdatasync -o "$disk/refresh.txt" \
    "$veziz" refresh --engine "$engine" "$disk/player" >/dev/null 2>&1 || echo "(refresh exited $?)"
onDisk=$(rebuild_time "$disk/player")
onRam=$(rebuild_time "$ram/player")
echo "$songs songs, $engine engine, $veziz:"
echo "  syncs per rebuild:                    $(count "$disk/rebuild.txt")"
echo "  syncs per refresh with one new song:  $(count "$disk/refresh.txt")"
echo "  rebuild, median of $repeat: disk ${onDisk} s, RAM disk ${onRam} s, ratio $(echo "scale=2; $onDisk / $onRam" | bc)"

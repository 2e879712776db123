#!/usr/bin/env bash
# Putting songs on a player against cp: SONGS songs of MB megabytes each
# (default 500 of 4 MB) copied by `veziz copy` into a player folder (with its
# MyDb) and by `cp` into a plain folder on the same disk, in turn, ROUNDS times
# (the order alternates). Each round prints both times and the ratios against
# `cp`, and against `cp` followed by `sync` of the files it wrote (veziz syncs
# every song before it names it); the last lines are the medians of the paired
# ratios. Everything veziz does counts: the plan (reading each song's tags),
# the copy, the catalogue and the play list.
#   bench/core/copy.sh [SONGS] [MB] [ROUNDS] [WORK_DIR]
# WORK_DIR (default $TMPDIR or /tmp, velmora-copy-bench) needs room for three
# copies of the songs; it is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
songs=${1:-500}
mb=${2:-4}
rounds=${3:-5}
work=${4:-${TMPDIR:-/tmp}/velmora-copy-bench}
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-core}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target veziz -j 2 >/dev/null
veziz=$(pwd)/$build/bin/veziz

rm -rf "$work"
mkdir -p "$work/src"
trap 'rm -rf "$work"' EXIT
export VELMORA_REGISTRY="$work/registry.reg"

# One song of MB megabytes: a silent demo song's frames repeated (every frame
# alike, so the file stays a valid MP3 the catalogue reads), then SONGS copies.
"$veziz" demo-player "$work/demo" >/dev/null 2>&1
seed="$work/demo/_system/media/audio/1999.mp3"
: >"$work/one.mp3"
while [ "$(stat -c %s "$work/one.mp3")" -lt $((mb * 1000000)) ]; do cat "$seed" >>"$work/one.mp3"; done
for ((n = 1; n <= songs; n++)); do cp "$work/one.mp3" "$work/src/Song $n.mp3"; done
sync

now() { date +%s%N; }
ratios=()
synced=()
for ((r = 1; r <= rounds; r++)); do
  rm -rf "$work/player" "$work/plain"
  mkdir -p "$work/player/_system/media/audio" "$work/plain"
  "$veziz" rebuild "$work/player/_system/media/audio" >/dev/null
  sync
  run_cp() {
    local t0 t1 t2
    t0=$(now)
    cp "$work/src/"*.mp3 "$work/plain/"
    t1=$(now)
    sync "$work/plain/"*.mp3
    t2=$(now)
    cp_ns=$((t1 - t0))
    cpsync_ns=$((t2 - t0))
  }
  run_veziz() {
    local t0 t1
    t0=$(now)
    "$veziz" copy "$work/player/_system/media/audio" "$work/src" >"$work/copy.out" 2>/dev/null
    t1=$(now)
    veziz_ns=$((t1 - t0))
    grep -q "^Copied $songs songs" "$work/copy.out" || { echo "copy.sh: veziz copy did not copy every song:" >&2; cat "$work/copy.out" >&2; exit 1; }
  }
  if ((r % 2)); then run_cp; sync; run_veziz; else run_veziz; sync; run_cp; fi
  ratio=$(awk -v a="$veziz_ns" -v b="$cp_ns" 'BEGIN { printf "%.3f", a / b }')
  ratio_synced=$(awk -v a="$veziz_ns" -v b="$cpsync_ns" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  synced+=("$ratio_synced")
  printf 'round %d: veziz copy %.2f s, cp %.2f s, cp+sync %.2f s; ratio %s, against cp+sync %s\n' "$r" \
    "$(awk -v n="$veziz_ns" 'BEGIN { print n / 1e9 }')" "$(awk -v n="$cp_ns" 'BEGIN { print n / 1e9 }')" \
    "$(awk -v n="$cpsync_ns" 'BEGIN { print n / 1e9 }')" "$ratio" "$ratio_synced"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "songs: $songs of $mb MB, rounds: $rounds, target: $(df --output=fstype "$work" | tail -1)"
echo "median ratio veziz copy / cp:      $(median "${ratios[@]}")"
echo "median ratio veziz copy / cp+sync: $(median "${synced[@]}")"

#!/usr/bin/env bash
# Conversion to MP3 on the worker pool against ffmpeg, in a Release build of its
# own without sanitizers. Needs ffmpeg (scripts/setup.sh --extras); ffmpeg makes
# the sources and is the yardstick, the product never starts it.
#   bench/convert/run.sh [TURNS]       (default 5)
# Environment: VELMORA_BENCH_TRACKS (default 20), VELMORA_BENCH_SECONDS (length of
# each track, default 240), VELMORA_BENCH_OUT (where the MP3s go, default in the
# build folder), VELMORA_BENCH_BUILD_DIR.
#
# 1. Every track at 256 kbit/s: bench_convert (one worker per core) against
#    ffmpeg -i IN.flac -c:a libmp3lame -b:a 256k OUT.mp3 per file through
#    xargs -P $(nproc), in turns (A B A B ...); wall and CPU seconds of each run.
# 2. One track at a time: bench_convert --workers=1 against one ffmpeg process on
#    the same track, in turns over the tracks.
# Prints each run, the medians, the ratio of the medians and the median of the
# ratios of the pairs; CPU use is CPU seconds over wall seconds times cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
turns=${1:-5}
tracks=${VELMORA_BENCH_TRACKS:-20}
seconds=${VELMORA_BENCH_SECONDS:-240}
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-convert}
command -v ffmpeg >/dev/null || { echo "bench/convert: ffmpeg not found (scripts/setup.sh --extras)" >&2; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target bench_convert -j 2 >/dev/null
bench="$PWD/$build/bin/bench_convert"

# Sources: stereo 16-bit 44.1 kHz FLAC, pink noise on each side under a tone,
# made once and kept.
data="$build/data-$tracks-$seconds"
if [[ ! -f "$data/done" ]]; then
  rm -rf "$data" && mkdir -p "$data"
  for i in $(seq -w 1 "$tracks"); do
    ffmpeg -hide_banner -loglevel error -y \
      -f lavfi -i "anoisesrc=c=pink:a=0.25:r=44100:d=$seconds:seed=$((10#$i))" \
      -f lavfi -i "anoisesrc=c=pink:a=0.25:r=44100:d=$seconds:seed=$((10#$i + 1000))" \
      -f lavfi -i "sine=f=$((180 + 10#$i * 15)):r=44100:d=$seconds" \
      -filter_complex "[2]asplit[s1][s2];[0][s1]amix=inputs=2[l];[1][s2]amix=inputs=2[r];[l][r]join=inputs=2:channel_layout=stereo" \
      -c:a flac -sample_fmt s16 "$data/track$i.flac"
  done
  touch "$data/done"
fi
out=${VELMORA_BENCH_OUT:-$build/out}
cores=$(nproc)

# timed FILE CMD...: runs CMD with a fresh output folder, appends "wall cpu" to FILE.
timed() {
  local file=$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f "%e %U %S" -o "$file.one" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$file.one" >>"$file"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {  # report TITLE A_FILE B_FILE
  echo "== $1"
  paste "$2" "$3" | awk -v c="$cores" '{ printf "  turn %d: ours %.2f s (cpu %.2f s, %.0f%%), ffmpeg %.2f s (cpu %.2f s, %.0f%%), ratio %.3f\n",
      NR, $1, $2, 100 * $2 / ($1 * c), $3, $4, 100 * $4 / ($3 * c), $1 / $3 }'
  local a b r ca cb
  a=$(cut -d' ' -f1 "$2" | median)
  b=$(cut -d' ' -f1 "$3" | median)
  ca=$(cut -d' ' -f2 "$2" | median)
  cb=$(cut -d' ' -f2 "$3" | median)
  r=$(paste "$2" "$3" | awk '{ print $1 / $3 }' | median)
  awk -v a="$a" -v b="$b" -v r="$r" -v ca="$ca" -v cb="$cb" -v c="$cores" 'BEGIN {
    printf "  medians: ours %.2f s, ffmpeg %.2f s; ratio of medians %.3f; median of paired ratios %.3f\n", a, b, a / b, r
    printf "  CPU use (cpu s / (wall s x %d cores)): ours %.0f%%, ffmpeg %.0f%%; CPU seconds ours/ffmpeg %.3f\n",
      c, 100 * ca / (a * c), 100 * cb / (b * c), ca / cb }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sources=("$data"/track*.flac)
echo "bench/convert: ${#sources[@]} tracks of $seconds s, $cores cores, $turns turns, output in $out"

for t in $(seq "$turns"); do
  timed "$tmp/all.a" "$bench" --bitrate=256 "$out" "${sources[@]}"
  timed "$tmp/all.b" sh -c 'printf "%s\n" "$@" | xargs -P "$(nproc)" -I{} sh -c '\''ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -c:a libmp3lame -b:a 256k "$0/$(basename "$1").mp3"'\'' "'"$out"'" {}' sh "${sources[@]}"
done
report "all ${#sources[@]} tracks at 256 kbit/s, pool of $cores against xargs -P $cores ffmpeg" "$tmp/all.a" "$tmp/all.b"

for t in $(seq "$turns"); do
  s=${sources[$(((t - 1) % ${#sources[@]}))]}
  timed "$tmp/one.a" "$bench" --workers=1 --bitrate=256 "$out" "$s"
  timed "$tmp/one.b" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$s" -c:a libmp3lame -b:a 256k "$out/$(basename "$s").mp3"
done
report "one track at a time: one worker against one ffmpeg process" "$tmp/one.a" "$tmp/one.b"

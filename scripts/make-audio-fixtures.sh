#!/usr/bin/env bash
# Regenerates the small real audio files under tests/fixtures/audio/ with ffmpeg
# and records ffprobe's view of each beside it (<name>.ffprobe.json).
# The files are committed; CI does not run this script (ffmpeg comes from
# scripts/setup.sh --extras).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "make-audio-fixtures: $tool not found (scripts/setup.sh --extras)" >&2; exit 1; }
done

out=tests/fixtures/audio
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# -fflags +bitexact keeps encoder version strings out of the files.
ff=(ffmpeg -hide_banner -loglevel error -y)
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# field TEXT WIDTH: TEXT (printf %b escapes allowed, for Windows-1252 bytes) cut
# or padded with NUL bytes to WIDTH bytes.
field() {
  local bytes
  bytes=$(printf '%b' "$1" | head -c "$2" | wc -c)
  printf '%b' "$1" | head -c "$2"
  head -c $(($2 - bytes)) /dev/zero
}
# id3v1 FILE TITLE ARTIST ALBUM YEAR COMMENT TRACK GENRE: appends an ID3v1.1 tag.
# Written here rather than by ffmpeg, whose ID3v1 texts are UTF-8 and which
# writes none without an ID3v2 tag.
id3v1() {
  {
    printf 'TAG'
    field "$2" 30; field "$3" 30; field "$4" 30; field "$5" 4; field "$6" 28
    printf '\0'; printf "\\x$(printf %02x "$7")"; printf "\\x$(printf %02x "$8")"
  } >>"$1"
}

# Constant 128 kbit/s, joint stereo, 44100 Hz, with an ID3v1 tag and no ID3v2 tag.
"${ff[@]}" -f lavfi -i "$(tone 440 44100 2)" -ac 2 -c:a libmp3lame -b:a 128k -fflags +bitexact \
  -id3v2_version 0 "$out/cbr128_id3v1.mp3"
# The title holds e acute as the Windows-1252 byte E9.
id3v1 "$out/cbr128_id3v1.mp3" 'Caf\xe9 Tone' "Fixture Band" "Fixture Album" 2003 "constant rate" 7 17

# LAME variable bit rate: the first frame carries a Xing header with the frame count.
"${ff[@]}" -f lavfi -i "$(tone 660 44100 2.5)" -ac 2 -c:a libmp3lame -q:a 4 -fflags +bitexact \
  -id3v2_version 0 "$out/lame_vbr_xing.mp3"
id3v1 "$out/lame_vbr_xing.mp3" "Variable Tone" "Fixture Band" "Fixture Album" 2004 "" 2 8

# MPEG-2 Layer III (22050 Hz), single channel, 32 kbit/s, a plain constant-rate
# stream (no Info frame: ffmpeg would write it at 56 kbit/s to make room).
"${ff[@]}" -f lavfi -i "$(tone 330 22050 1.5)" -ac 1 -c:a libmp3lame -b:a 32k -fflags +bitexact \
  -id3v2_version 0 -write_xing 0 "$out/mpeg2_layer3_mono.mp3"
id3v1 "$out/mpeg2_layer3_mono.mp3" "Mono Tone" "" "" "" "" 0 255

# An ID3v2 tag far larger than the frame search window (a noisy cover picture),
# as taggers write them, before the first frame.
"${ff[@]}" -f lavfi -i "nullsrc=s=160x160,geq=lum='random(1)*255':cb=128:cr=128" -frames:v 1 \
  -fflags +bitexact "$work/cover.png"
"${ff[@]}" -f lavfi -i "$(tone 550 44100 2)" -i "$work/cover.png" -map 0:a -map 1:v \
  -ac 2 -c:a libmp3lame -b:a 128k -c:v copy -fflags +bitexact \
  -id3v2_version 3 -write_id3v1 1 -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" \
  -metadata title="Tagged Tone" -metadata artist="Fixture Band" -metadata album="Cover Art Album" \
  "$out/large_id3v2_before_first_frame.mp3"

# WMA with a Content Description (title and author; ffmpeg puts the comment into
# the Extended Content Description as "Description") and an Extended Content
# Description (album, genre, year, WM/Description, and the track under WM/Track
# as well as WM/TrackNumber).
"${ff[@]}" -f lavfi -i "$(tone 440 44100 2)" -ac 2 -c:a wmav2 -b:a 128k -fflags +bitexact \
  -metadata title="Windows Tone" -metadata artist="Fixture Ensemble" -metadata comment="A short test tone" \
  -metadata album="Fixture Album" -metadata genre="Classical" -metadata WM/Year=2005 \
  -metadata track=3 -metadata WM/Track=3 -metadata WM/Description="A short test tone" \
  "$out/wma_content_and_extended_description.wma"

for f in "$out"/*.mp3 "$out"/*.wma; do
  name=$(basename "$f")
  (cd "$out" && ffprobe -v error -show_format -show_streams -of json "$name") >"$f.ffprobe.json"
  echo "made $f ($(stat -c %s "$f") bytes)"
done

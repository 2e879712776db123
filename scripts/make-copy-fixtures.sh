#!/usr/bin/env bash
# Regenerates the small real files under tests/fixtures/copy/ that the copy
# tests drop onto a player: MP3 songs whose ID3v2 tags are in Cyrillic, Greek
# and Japanese/Chinese script, and a FLAC file (a format the player does not
# play). Each is a second of tone. The files are committed; CI does not run this
# script (ffmpeg and flac come from scripts/setup.sh --extras).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/fixture-setup.sh
fixture_setup make-copy-fixtures tests/fixtures/copy ffmpeg flac

tone() { echo "sine=frequency=$1:sample_rate=22050:duration=1"; }

# song FILE FREQUENCY TITLE ARTIST ALBUM TRACK: a mono 32 kbit/s MP3 with an
# ID3v2.4 tag (UTF-8 texts) and no ID3v1 tag.
song() {
  "${ff[@]}" -f lavfi -i "$(tone "$2")" -ac 1 -c:a libmp3lame -b:a 32k -fflags +bitexact \
    -id3v2_version 4 -write_id3v1 0 \
    -metadata title="$3" -metadata artist="$4" -metadata album="$5" -metadata track="$6" "$out/$1"
}

song cyrillic_tags.mp3 440 "Группа крови" "Кино" "Группа крови" 1
song greek_tags.mp3 550 "Μουσική" "Σωκράτης" "Ελλάδα" 2
song cjk_tags.mp3 660 "東京" "坂本龍一" "音楽" 3

# A FLAC file as rippers make them: 16-bit, with a Vorbis comment.
"${ff[@]}" -f lavfi -i "$(tone 330)" -ac 1 -c:a pcm_s16le "$work/tone.wav"
flac --silent --force --best -T "TITLE=FLAC Tone" -T "TRACKNUMBER=4" -o "$out/tone.flac" "$work/tone.wav"

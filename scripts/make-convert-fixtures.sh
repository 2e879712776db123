#!/usr/bin/env bash
# Regenerates the songs the conversion tests start from, under
# tests/fixtures/convert/: a few seconds each of tones, in the formats the player
# cannot play, made with ffmpeg, flac/metaflac and opusenc. The files are
# committed; CI does not run this script (the tools come from
# scripts/setup.sh --extras).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/fixture-setup.sh
fixture_setup make-convert-fixtures tests/fixtures/convert ffmpeg flac metaflac opusenc
rm -f "$out"/*

# Without encoder names and dates in the files.
bx=(-fflags +bitexact -flags:a +bitexact)
# wav FILE SECONDS RATE CHANNELS SAMPLE_FORMAT: a tone, a second tone on the right.
wav() {
  local src="sine=frequency=440:sample_rate=$3:duration=$2"
  if [[ $4 -eq 2 ]]; then
    "${ff[@]}" -f lavfi -i "$src" -f lavfi -i "sine=frequency=554:sample_rate=$3:duration=$2" \
      -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo" -c:a "$5" "${bx[@]}" "$1"
  else
    "${ff[@]}" -f lavfi -i "$src" -ac 1 -c:a "$5" "${bx[@]}" "$1"
  fi
}

# A 16x16 JPEG for the front cover.
"${ff[@]}" -f lavfi -i "color=c=0x3366cc:s=16x16" -frames:v 1 "$work/cover.jpg"
cp "$work/cover.jpg" "$out/cover.jpg"

# FLAC, 16-bit 44.1 kHz stereo, 3 s, with Vorbis comments and a front cover.
wav "$work/tagged.wav" 3 44100 2 pcm_s16le
flac --silent -f -o "$out/tagged_cover.flac" "$work/tagged.wav"
metaflac --set-tag="TITLE=Flac Tone" --set-tag="ARTIST=Fixture Band" --set-tag="ALBUM=Fixture Album" \
  --set-tag="TRACKNUMBER=3" --set-tag="DATE=2011-04-02" --set-tag="GENRE=Jazz" \
  --import-picture-from="3|image/jpeg|Front|16x16x24|$work/cover.jpg" "$out/tagged_cover.flac"

# Ogg Vorbis, 48 kHz stereo, 2.5 s; a title outside Windows-1252 (Cyrillic).
"${ff[@]}" -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=2.5" -ac 2 -c:a libvorbis -q:a 3 \
  -metadata title="Кино" -metadata artist="Vorbis Band" -metadata album="Ogg Album" \
  -metadata track="5/9" -metadata date="1999" -metadata genre="Rock" "$out/vorbis.ogg"

# Opus (always decoded at 48 kHz), stereo, 2 s, tagged by opusenc.
wav "$work/opus.wav" 2 48000 2 pcm_s16le
opusenc --quiet --bitrate 96 --title "Opus Tone" --artist "Opus Band" --album "Opus Album" \
  --tracknumber 1 --date 2020 --genre "Electronic" "$work/opus.wav" "$out/opus.opus"

# AAC in M4A, 44.1 kHz stereo, 2.2 s.
"${ff[@]}" -f lavfi -i "sine=frequency=392:sample_rate=44100:duration=2.2" -ac 2 -c:a aac -b:a 96k \
  -metadata title="Aac Tone" -metadata artist="Aac Band" -metadata album="M4a Album" \
  -metadata track="12" -metadata date="2005" -metadata genre="Pop" "$out/aac.m4a"

# FLAC, 24-bit 96 kHz stereo, 1.5 s: resampled to 44.1 kHz and dithered.
wav "$work/hires.wav" 1.5 96000 2 pcm_s24le
flac --silent -f -o "$out/hires_24bit_96k.flac" "$work/hires.wav"
metaflac --set-tag="TITLE=Hires Tone" --set-tag="ARTIST=Fixture Band" "$out/hires_24bit_96k.flac"

# WAV, 16-bit 22.05 kHz mono, 2.7 s, untagged: stays mono, resampled to 44.1 kHz.
wav "$out/mono_22k.wav" 2.7 22050 1 pcm_s16le

# FLAC of 4 s cut in the middle: its header still says 4 s.
wav "$work/long.wav" 4 44100 2 pcm_s16le
flac --silent -f -o "$work/long.flac" "$work/long.wav"
head -c $(($(stat -c %s "$work/long.flac") / 2)) "$work/long.flac" >"$out/damaged_cut.flac"

# FLAC of 10 minutes of silence, 8 kHz mono (a few KB): a conversion long
# enough to be stopped part-way, for the cancel tests of the copy.
"${ff[@]}" -f lavfi -i "anullsrc=r=8000:cl=mono" -t 600 -c:a pcm_s16le "${bx[@]}" "$work/silence.wav"
flac --silent -f -o "$out/long_silence.flac" "$work/silence.wav"
metaflac --set-tag="TITLE=Long Silence" --set-tag="ARTIST=Fixture Band" --set-tag="TRACKNUMBER=9" \
  "$out/long_silence.flac"

ls -l "$out"

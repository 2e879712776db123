#!/usr/bin/env bash
# Regenerates the small real audio files under tests/fixtures/audio/ with ffmpeg,
# lame, id3v2 and kid3-cli, and records ffprobe's view of each beside it
# (<name>.ffprobe.json). A few ID3v2 tags that no tool at hand writes (ID3v2.2,
# unsynchronisation, extended headers) are built byte by byte below.
# The files are committed; CI does not run this script (the tools come from
# scripts/setup.sh --extras).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/fixture-setup.sh
fixture_setup make-audio-fixtures tests/fixtures/audio ffmpeg ffprobe lame id3v2 kid3-cli python3

# -fflags +bitexact keeps encoder version strings out of the files.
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

# WMA as rippers tag it: ffmpeg stores the track only under WM/TrackNumber, here
# with the album's track count ("7/12").
"${ff[@]}" -f lavfi -i "$(tone 440 22050 1)" -ac 1 -c:a wmav2 -b:a 32k -fflags +bitexact \
  -metadata title="Ripped Tone" -metadata artist="Ripper" -metadata album="Ripped Album" \
  -metadata track="7/12" -metadata WM/Year=2011 "$out/wma_tracknumber_only.wma"

# --- ID3v2 tags as tools write them ---
# A short silent MP3 without tags (MPEG-1 mono, 64 kbit/s) to tag; one copy per file.
"${ff[@]}" -f lavfi -i "anullsrc=r=44100:cl=mono" -t 1 -fflags +bitexact "$work/silence.wav"
lame --quiet -b 64 -m m "$work/silence.wav" "$work/plain.mp3"
plain() { cp "$work/plain.mp3" "$out/$1"; }

# ffmpeg's default: ID3v2.4 in UTF-8, no ID3v1 tag. Characters Windows-1252 has
# (’ ø é) and a date, track and total as desktop taggers write them.
"${ff[@]}" -i "$work/plain.mp3" -c copy -fflags +bitexact \
  -metadata title="Don’t Stop" -metadata artist="Bjørk" -metadata album="Café Nights" \
  -metadata genre="Electronic" -metadata date="2004-05-06" -metadata track="3/12" \
  "$out/ffmpeg_id3v24_utf8.mp3"

# ffmpeg writing ID3v2.3: Latin-1 where the text allows, UTF-16 with a byte-order
# mark where it does not (the O with macron), and an ID3v1 tag of the same texts.
"${ff[@]}" -i "$work/plain.mp3" -c copy -fflags +bitexact -id3v2_version 3 -write_id3v1 1 \
  -metadata title="Ōsaka Night" -metadata artist="Zoë Keating" -metadata album="Harbour Lights" \
  -metadata genre="Jazz" -metadata date="1999" -metadata track="5" \
  "$out/ffmpeg_id3v23_utf16_and_id3v1.mp3"

# lame writes ID3v2.3 besides ID3v1 when a text is too long for ID3v1: the full
# title must win over the cut one.
lame --quiet -b 64 -m m --add-id3v2 --tt "A Title Far Longer Than Thirty Characters" --ta "Lame Artist" \
  --tl "Lame Album" --ty 2001 --tn 7 --tg Jazz "$work/silence.wav" "$out/lame_id3v23_long_title_and_id3v1.mp3"

# lame, ID3v2 only, texts in UTF-16, a genre given by number and a track with its total.
lame --quiet -b 64 -m m --id3v2-only --id3v2-utf16 --tt "Über Title" --ta "Lame Unicode" --tl "Lame Album" \
  --ty 2010 --tn 4/9 --tg 17 "$work/silence.wav" "$out/lame_id3v2_utf16_only.mp3"

# id3v2 (id3lib): an ID3v1 tag with every field, then an ID3v2.3 tag holding only
# the artist, a genre reference "(17)" and a track with its total. ID3v2 wins
# where it has a value; ID3v1 fills the title, album and year.
plain id3v2tool_id3v1_fills_gaps.mp3
id3v2 -1 -t "V1 Only Title" -a "V1 Artist" -A "V1 Album" -y 1987 -T 9 -g 12 "$out/id3v2tool_id3v1_fills_gaps.mp3"
id3v2 -2 -a "V2 Artist" -g 17 -T 2/10 "$out/id3v2tool_id3v1_fills_gaps.mp3"

# id3v2: the ID3v2.3 genre "(RX)" (Remix) and a blank title: the file name is the title.
plain id3v2tool_remix_blank_title.mp3
id3v2 -2 --TIT2 "   " -a "Remix Artist" --TCON "(RX)" "$out/id3v2tool_remix_blank_title.mp3"

# kid3-cli (TagLib): ID3v2.4 in UTF-8 with the genre stored as its number, as
# kid3 does when told to, and a year inside a full date. Its settings go to the
# temporary folder, not the user's.
plain kid3_id3v24_numeric_genre.mp3
HOME=$work XDG_CONFIG_HOME=$work kid3-cli -c "config Tag.id3v2Version ID3v2_4_0" \
  -c "config Tag.textEncoding TE_UTF8" -c "config Tag.genreNotNumeric false" \
  -c "select kid3_id3v24_numeric_genre.mp3" -c "tag 2" \
  -c "set title 'Kid Three Title'" -c "set artist 'Kid Three Artist'" -c "set album 'Kid Three Album'" \
  -c "set genre 'Rock'" -c "set date '2015-10-01'" -c "set track '11'" -c "save" "$out" >/dev/null

# --- Hand-built ID3v2 tags before the same silent frames ---
# ID3v2.2 (three-letter frame IDs), ID3v2.3 unsynchronised (a 0xFF text byte
# followed by 0xE0 gains a zero byte), and ID3v2.4 and ID3v2.3 with an extended
# header; the v2.4 one also has UTF-16 without byte-order mark (big-endian),
# UTF-8, the genre "RX" as ID3v2.4 writes it, and padding; ID3v2.4 with a footer
# and two genre values.
python3 - "$work/plain.mp3" "$out" <<'PY'
import sys

plain = open(sys.argv[1], "rb").read()
out = sys.argv[2]

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

def text(enc, s):
    body = {0: s.encode("latin-1"), 1: b"\xff\xfe" + s.encode("utf-16-le"),
            2: s.encode("utf-16-be"), 3: s.encode("utf-8")}[enc]
    return bytes([enc]) + body

def frame22(fid, data):
    return fid.encode() + len(data).to_bytes(3, "big") + data

def frame23(fid, data):
    return fid.encode() + len(data).to_bytes(4, "big") + b"\0\0" + data

def frame24(fid, data):
    return fid.encode() + syncsafe(len(data)) + b"\0\0" + data

def tag(version, flags, body):
    footer = b"3DI" + bytes([version, 0, flags]) + syncsafe(len(body)) if flags & 0x10 else b""
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body + footer

def unsynchronise(data):
    res = bytearray()
    for i, b in enumerate(data):
        res.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            res.append(0)
    return bytes(res)

def write(name, t):
    open(f"{out}/{name}", "wb").write(t + plain)

write("handmade_id3v22.mp3", tag(2, 0, b"".join([
    frame22("TT2", text(0, "Version Two Two")), frame22("TP1", text(0, "Old Tagger")),
    frame22("TAL", text(1, "Ancient Album")), frame22("TCO", text(0, "(17)")),
    frame22("TYE", text(0, "1998")), frame22("TRK", text(0, "07")),
])))

frames = b"".join([
    frame23("TIT2", text(0, "Unsync \u00ff\u00e0 Title")), frame23("TPE1", text(0, "Sync Artist")),
    frame23("TALB", text(0, "Sync Album")), frame23("TCON", text(0, "(8)Jazz")),
    frame23("TYER", text(0, "2002")), frame23("TRCK", text(0, "12/14")),
])
assert unsynchronise(frames) != frames
write("handmade_id3v23_unsynchronised.mp3", tag(3, 0x80, unsynchronise(frames)))

ext24 = syncsafe(6) + b"\x01\x00"
write("handmade_id3v24_extended_header.mp3", tag(4, 0x40, ext24 + b"".join([
    frame24("TIT2", text(1, "Extended Header Title")), frame24("TPE1", text(2, "Big Endian Artist")),
    frame24("TALB", text(3, "UTF-8 Album ø")), frame24("TCON", text(0, "RX")),
    frame24("TDRC", text(0, "2004-05-06")), frame24("TRCK", text(0, "07")),
]) + bytes(256)))

ext23 = (6).to_bytes(4, "big") + b"\0\0" + (0).to_bytes(4, "big")
write("handmade_id3v23_extended_header.mp3", tag(3, 0x40, ext23 + b"".join([
    frame23("TIT2", text(1, "Three Extended")), frame23("TPE1", text(0, "Ext Artist")),
    frame23("TCON", text(0, "((Parenthesised) Genre")), frame23("TYER", text(0, "1977")),
])))

# ID3v2.4 with a footer (and so no padding): the last frame ends the tag.
write("handmade_id3v24_footer.mp3", tag(4, 0x10, b"".join([
    frame24("TIT2", text(3, "Footer Title")), frame24("TPE1", text(0, "Footer Artist")),
    frame24("TCON", text(0, "17\0Pop")), frame24("TRCK", text(0, "9")),
])))
PY

for f in "$out"/*.mp3 "$out"/*.wma; do
  name=$(basename "$f")
  (cd "$out" && ffprobe -v error -show_format -show_streams -of json "$name") >"$f.ffprobe.json"
  echo "made $f ($(stat -c %s "$f") bytes)"
done

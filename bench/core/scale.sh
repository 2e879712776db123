#!/usr/bin/env bash
# veziz on players of many songs, each figure a ratio of two commands run in
# turn (the order alternating by round) and quoted as the median of the paired
# ratios, so that a slow moment of a shared machine weighs on both sides alike:
#  - rebuild / floor: `veziz rebuild` against rebuild_floor (list, read 10 KB
#    and 128 bytes of each file, one prepared insert per file, one transaction,
#    sync, rename), and the rebuild's time per song from one size to the next;
#  - first refresh / (`ls -f` + sqlite3 select of songTable): `veziz refresh` of
#    an unchanged player, which is what a start does;
#  - list / sqlite3: `veziz list` against the sqlite3 shell printing the same
#    joined rows, time and peak memory (/usr/bin/time);
#  - shell engine / embedded engine: `veziz rebuild --engine shell` against
#    `--engine embedded` on the smallest player.
#   bench/core/scale.sh [SIZES] [ROUNDS] [VEZIZ]
# SCALE_FIGURES=rebuild,refresh,list,shell (the default: all) picks the figures;
# SCALE_AGAINST=OTHER_VEZIZ adds, for the first refresh, VEZIZ / OTHER_VEZIZ in
# pairs on the same player (another build, e.g. before a change).
# Each ratio is printed for the wall time (what a user waits, syncs included) and
# for the CPU time (user + system), which a machine shared with other work
# disturbs far less. SIZES defaults to 5000,20000,50000 songs, ROUNDS to 3. The players are hard
# links of 300 real tagged songs made once with ffmpeg (kept in the build
# folder), under names of their own. VEZIZ is the program to measure (default:
# one built in a Release build of its own, as bench/core/run.sh does); the floor
# always comes from that build. The players live in $TMPDIR (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes=${1:-5000,20000,50000}
rounds=${2:-3}
veziz=${3:-}
build=${VELMORA_BENCH_BUILD_DIR:-build/bench-core}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_GUI=OFF \
    -DVELMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target veziz rebuild_floor -j 2 >/dev/null
floor=$build/bin/rebuild_floor
veziz=${veziz:-$build/bin/veziz}
for tool in ffmpeg sqlite3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "scale.sh: $tool is needed" >&2; exit 2; }
done

# 300 songs: 12 encodings (constant and variable rate, stereo and mono, 44.1 and
# 22.05 kHz, 20 to 42 seconds), each tagged 25 times with ID3v2.3 and ID3v1 tags
# of their own (title, artist, album, track, year, genre).
songs=$build/scale-songs
if [[ ! -f $songs/done ]]; then
    rm -rf "$songs"
    mkdir -p "$songs/bodies"
    ff=(ffmpeg -hide_banner -loglevel error -y -fflags +bitexact)
    for b in $(seq 0 11); do
        rate=$((b % 3 == 2 ? 22050 : 44100))
        channels=$((b % 4 == 3 ? 1 : 2))
        quality=(-b:a $((96 + 32 * (b % 4)))k)
        ((b % 2)) && quality=(-q:a $((2 + b % 5)))
        "${ff[@]}" -f lavfi -i "sine=frequency=$((220 + 40 * b)):sample_rate=$rate:duration=$((20 + 2 * b))" \
            -ac "$channels" -c:a libmp3lame "${quality[@]}" -id3v2_version 0 "$songs/bodies/$b.mp3"
    done
    for i in $(seq 0 299); do
        "${ff[@]}" -i "$songs/bodies/$((i % 12)).mp3" -c copy -id3v2_version 3 -write_id3v1 1 \
            -metadata title="Song number $i" -metadata artist="Artist $((i / 20))" \
            -metadata album="Album $((i / 10))" -metadata track="$((1 + i % 10))" \
            -metadata date="$((1960 + i % 60))" -metadata genre="Genre $((i % 15))" \
            "$(printf '%s/Track %03d.mp3' "$songs" "$i")"
    done
    touch "$songs/done"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VELMORA_REGISTRY=$work/registry.reg XDG_STATE_HOME=$work/state

# run_one CMD...: "WALL_NS CPU_S" of one run (CPU: user + system of the command
# and its children, to 10 ms), output discarded.
run_one() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$((end - start)) $(awk '{printf "%.3f", $1 + $2}' "$work/cpu")"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f\n", (b > 0) ? a / b : 0}'; }
# paired NAME "A" "B": ROUNDS pairs of A and B (strings run by bash), A first in
# even rounds; prints the median of the paired ratios of the wall times and of
# the CPU times, and leaves the medians of A's times in $last_a_ns, $last_a_cpu.
paired() {
    local name=$1 a=$2 b=$3 r ta tb walls=() cpus=() a_ns=() a_cpu=()
    for ((r = 0; r < rounds; r++)); do
        if ((r % 2 == 0)); then
            ta=$(run_one bash -c "$a"); tb=$(run_one bash -c "$b")
        else
            tb=$(run_one bash -c "$b"); ta=$(run_one bash -c "$a")
        fi
        read -r ta_ns ta_cpu <<<"$ta"
        read -r tb_ns tb_cpu <<<"$tb"
        walls+=("$(ratio "$ta_ns" "$tb_ns")")
        cpus+=("$(ratio "$ta_cpu" "$tb_cpu")")
        a_ns+=("$ta_ns")
        a_cpu+=("$ta_cpu")
    done
    last_a_ns=$(printf '%s\n' "${a_ns[@]}" | median)
    last_a_cpu=$(printf '%s\n' "${a_cpu[@]}" | median)
    printf '  %-56s wall %6s (pairs: %s)  cpu %6s (pairs: %s)\n' "$name" \
        "$(printf '%s\n' "${walls[@]}" | median)" "${walls[*]}" "$(printf '%s\n' "${cpus[@]}" | median)" "${cpus[*]}"
}

joined="select s.iSongId, s.cSongTitle, a.cArtistName, b.cAlbumTitle, s.iTrackNr, g.cGenreName,
 s.iTrackLength, s.iYear, s.iBitRate, s.iSampleRate, s.iFileSize, s.cFileName from songTable s
 left join artistTable a on a.iArtistId = s.iArtistId left join albumTable b on b.iAlbumId = s.iAlbumId
 left join genreTable g on g.iGenreId = s.iGenreId order by s.iSongId;"
echo "$joined" >"$work/joined.sql"

figures=,${SCALE_FIGURES:-rebuild,refresh,list,shell},
against=${SCALE_AGAINST:-}
wanted() { [[ $figures == *",$1,"* ]]; }

IFS=, read -ra size_list <<<"$sizes"
prev_songs=0 prev_ns=0 prev_cpu=0
echo "veziz: $veziz; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
for n in "${size_list[@]}"; do
    player=$work/p$n
    "$floor" --link "$songs" "$player" "$n"
    "$veziz" rebuild "$player" >/dev/null 2>&1
    db=$player/MyDb
    echo "$n songs:"
    if wanted rebuild; then
        paired "rebuild / floor" "'$veziz' rebuild '$player'" "'$floor' '$player'"
        if ((prev_songs > 0)); then
            awk -v a="$prev_ns" -v na="$prev_songs" -v b="$last_a_ns" -v nb="$n" -v ac="$prev_cpu" -v bc="$last_a_cpu" \
                'BEGIN {printf "  %-56s wall %6.3f  cpu %6.3f\n", "rebuild time per song, " na " to " nb " songs",
                        (b / nb) / (a / na), (bc / nb) / (ac / na)}'
        fi
        prev_songs=$n prev_ns=$last_a_ns prev_cpu=$last_a_cpu
    fi
    if wanted refresh; then
        paired "first refresh / (ls -f + sqlite3 select of songTable)" "'$veziz' refresh '$player'" \
            "ls -f '$player' >/dev/null; sqlite3 '$db' 'select * from songTable;' >/dev/null"
        [[ -n $against ]] && paired "first refresh, this veziz / the other" "'$veziz' refresh '$player'" \
            "'$against' refresh '$player'"
    fi
    if wanted list; then
        paired "list / sqlite3 printing the same rows" "'$veziz' list '$player'" \
            "sqlite3 '$db' <'$work/joined.sql'"
        mem_list=$(/usr/bin/time -f %M "$veziz" list "$player" 2>&1 >/dev/null | tail -1)
        mem_sqlite=$(/usr/bin/time -f %M sqlite3 "$db" <"$work/joined.sql" 2>&1 >/dev/null | tail -1)
        printf '  %-56s %s  (%s KiB against %s KiB)\n' "list / sqlite3, peak memory" \
            "$(ratio "$mem_list" "$mem_sqlite")" "$mem_list" "$mem_sqlite"
    fi
    rm -rf "$player"
done
wanted shell || exit 0

n=1000
player=$work/p$n
"$floor" --link "$songs" "$player" "$n"
echo "$n songs:"
paired "rebuild, shell engine / embedded engine" "'$veziz' rebuild --engine shell '$player'" \
    "'$veziz' rebuild --engine embedded '$player'"

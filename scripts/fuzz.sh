#!/usr/bin/env bash
# Builds one libFuzzer target with clang and AddressSanitizer and runs it for a time.
#   scripts/fuzz.sh TARGET SECONDS      e.g. scripts/fuzz.sh fuzz_audio_info 300
#   scripts/fuzz.sh --list
# Targets: fuzz_audio_info (TAudioInfo on the input bytes), fuzz_asf_header (the ASF
# header walk and TWMAfile), fuzz_parse_block (TID3v1Tag::ParseBlock), fuzz_find_frame
# (TMpegFrameHdr::FindFrame), fuzz_id3v2_tag (ID3v2 tags through TAudioInfo and
# TID3v2Tag, that is through TagLib, and the merge of both tags). The corpus grows in fuzz/corpus-work/TARGET (not
# committed); crashing inputs land in fuzz/corpus-work/TARGET-artifacts/. Seeds are
# the audio fixtures. Keep each crash as a case under tests/fixtures/audio/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_audio_info fuzz_asf_header fuzz_parse_block fuzz_find_frame fuzz_id3v2_tag)
if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [[ $# -lt 2 ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS   (scripts/fuzz.sh --list for the targets)" >&2
  exit 2
fi
target=$1
seconds=$2
if [[ ! " ${targets[*]} " == *" $target "* ]]; then
  echo "fuzz: unknown target \"$target\"; one of: ${targets[*]}" >&2
  exit 2
fi
command -v clang++ >/dev/null || { echo "fuzz: clang++ not found (scripts/setup.sh installs it)" >&2; exit 1; }

build=${VELMORA_FUZZ_BUILD_DIR:-build/fuzz}
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
  -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "$target" -j "${VELMORA_FUZZ_JOBS:-2}"

corpus=fuzz/corpus-work/$target
artifacts=fuzz/corpus-work/$target-artifacts
mkdir -p "$corpus" "$artifacts"
case $target in
  fuzz_parse_block) max_len=512 ;;
  fuzz_find_frame) max_len=4096 ;;
  *) max_len=65536 ;;
esac
seeds=(tests/fixtures/audio)
[[ -d tests/fixtures/audio/regressions ]] && seeds+=(tests/fixtures/audio/regressions)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -timeout catches hangs, -rss_limit_mb unchecked allocations.
exec "$build/bin/$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len="$max_len" \
  -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$artifacts/"

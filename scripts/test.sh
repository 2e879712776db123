#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting of every
# tracked C++ source, then builds and runs every test through ctest twice:
#   1. a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer
#      (leaks checked too, the window tests included),
#   2. an optimised Release build without sanitizers, where faults that depend on
#      memory reuse or optimisation show.
# Both builds treat compiler warnings as errors.
#   VELMORA_TEST_BUILD_DIR     the sanitizer build folder (default build/test)
#   VELMORA_RELEASE_BUILD_DIR  the Release build folder (default build/release)
#   VELMORA_TEST_ONLY=sanitize|release   run one of the two builds only
#   VELMORA_WINDOWS=1          also the Windows cross build and its tests under Wine
#                              (scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "test: clang-format check"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
only=${VELMORA_TEST_ONLY:-}

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

if [[ -z "$only" || "$only" == sanitize ]]; then
  echo "test: Debug build with sanitizers"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  run_build "${VELMORA_TEST_BUILD_DIR:-build/test}" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
fi

if [[ -z "$only" || "$only" == release ]]; then
  echo "test: Release build"
  # The benchmarks are built (and so compiled warning-free) in the sanitizer build.
  run_build "${VELMORA_RELEASE_BUILD_DIR:-build/release}" -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF \
    -DVELMORA_BUILD_BENCH=OFF
fi

# The Windows cross build under Wine, only when asked for (docs/platform.md says why).
if [[ "${VELMORA_WINDOWS:-}" == 1 ]]; then
  echo "test: Windows build under Wine"
  status=0
  bash scripts/build-windows.sh || status=$?
  if [[ $status -eq 77 ]]; then
    echo "test: the Windows build cannot run on this machine; skipped"
  elif [[ $status -ne 0 ]]; then
    exit "$status"
  fi
fi

#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (-O1 to stay inside CI's time, line tables only to stay
# inside its disk) and runs every test there; any report fails its test.
# Usage: scripts/test-asan.sh [--build-only | --run-only] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=all
case "${1:-}" in
  --build-only) mode=build; shift ;;
  --run-only) mode=run; shift ;;
esac

if [[ "$mode" != run ]]; then
  generator=()
  if [[ ! -f build-asan/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
    -DVELMORA_SANITIZE=address -DVELMORA_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
fi
[[ "$mode" == build ]] && exit 0
# The device tests against a JACK server run in the normal pass. Built with
# the sanitizers, the program started while a JACK server runs does not paint
# its window within the window tests' time, so this pass runs without one.
VELMORA_WITHOUT_JACK=1 bash scripts/ctest-with-services.sh build-asan -j"$(nproc)" "$@"

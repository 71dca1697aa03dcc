#!/usr/bin/env bash
# Runs the test suite of one build tree with what the tests talk to: a JACK
# server on its dummy backend (CI machines have no sound card) and, for the
# editor-window tests, an X display from Xvfb.
# Usage: scripts/ctest-with-services.sh BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
shift

jack_pid=""
if [ "${VELMORA_WITHOUT_JACK:-}" = 1 ]; then
  unset VELMORA_JACK_SERVER
elif command -v jackd >/dev/null 2>&1 && ! pgrep -x jackd >/dev/null 2>&1; then
  jackd -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
  jack_pid=$!
  # The device tests need the server up, however long a loaded machine takes.
  if ! timeout 60 jack_wait -w >/dev/null 2>&1; then
    echo "ctest-with-services: the JACK server did not come up; see $build/jackd.log" >&2
    exit 1
  fi
fi
cleanup() { if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

[ "${VELMORA_WITHOUT_JACK:-}" = 1 ] || export VELMORA_JACK_SERVER=1
xvfb-run -a ctest --test-dir "$build" --output-on-failure "$@"

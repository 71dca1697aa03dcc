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
elif command -v jackd >/dev/null 2>&1; then
  # A server of this run's own, by name: another run's server on the same
  # machine may stop while this one still needs it.
  export JACK_DEFAULT_SERVER="velmora-tests-$$"
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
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
# -noreset: by default the server resets whenever its last client leaves,
# and a test connecting during that reset loses its connection (it cannot
# open the display, or dies of SIGPIPE on its first request). Tests come and
# go all the time here, so on a loaded machine that happens.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$build" --output-on-failure "$@"

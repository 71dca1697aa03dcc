#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# Device tests talk to a real JACK server on its dummy backend; CI machines
# have no sound card.
jack_pid=""
if command -v jackd >/dev/null 2>&1 && ! pgrep -x jackd >/dev/null 2>&1; then
  jackd -d dummy -r 48000 -p 256 >build/jackd.log 2>&1 &
  jack_pid=$!
  sleep 1
fi
cleanup() { if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

# The MCP peer test's client packages, pinned by its package-lock.json; the
# test skips with a message when they cannot be had.
if command -v npm >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --prefix tests/control/peer >build/npm-peer.log 2>&1 || echo "npm ci for the MCP peer test failed; see build/npm-peer.log"
fi

export VELMORA_JACK_SERVER=1
# Editor-window tests need a display; Xvfb stands in for one.
xvfb-run -a ctest --test-dir build --output-on-failure -j"$(nproc)"

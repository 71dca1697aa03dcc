#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# The MCP peer test's client packages, pinned by its package-lock.json; the
# test skips with a message when they cannot be had.
if command -v npm >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --prefix tests/control/peer >build/npm-peer.log 2>&1 || echo "npm ci for the MCP peer test failed; see build/npm-peer.log"
fi
bash scripts/ctest-with-services.sh build -j"$(nproc)"

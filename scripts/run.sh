#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: writes the demo song,
# shows what the system makes of it and renders it to a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
out="${1:-out}"
mkdir -p "$out"
./build/tools/vtool/vtool demo "$out"
./build/tools/vtool/vtool load "$out/Neon Pulse (Demo).velmora"
./build/tools/vtool/vtool render "$out/Neon Pulse (Demo).velmora" "$out/Neon Pulse (Demo).wav" --beats 32
echo "Rendered the demo song to $out/Neon Pulse (Demo).wav"

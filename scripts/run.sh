#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: writes the demo song,
# shows what the system makes of it and exports it to a WAV file through the
# mixdown path a user's export takes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/install-plugins.sh
out="${1:-out}"
mkdir -p "$out"
./build/tools/vtool/vtool demo "$out"
./build/tools/vtool/vtool load "$out/Neon Pulse (Demo).velmora"
./build/tools/vtool/vtool mixdown "$out/Neon Pulse (Demo).velmora" "$out/Neon Pulse (Demo).wav" --format wav24 --tail
echo "Exported the demo song to $out/Neon Pulse (Demo).wav"

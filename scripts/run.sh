#!/usr/bin/env bash
# The main job: installs what is needed, builds, and starts the program. It
# opens with the demo song among its recent projects and runs until its
# window is closed. Without a display it runs on a virtual one (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/install-plugins.sh
bash scripts/install-plugins.sh
out="${1:-out}"
mkdir -p "$out"
./build/tools/vtool/vtool demo "$out"
./build/tools/vtool/vtool load "$out/Neon Pulse (Demo).velmora"
./build/tools/vtool/vtool mixdown "$out/Neon Pulse (Demo).velmora" "$out/Neon Pulse (Demo).wav" --format wav24 --tail
echo "Exported the demo song to $out/Neon Pulse (Demo).wav"

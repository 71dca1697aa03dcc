#!/usr/bin/env bash
# The main job: installs what is needed, builds, installs the plug-in bundles
# into ~/.vst3 and starts the program. It opens with the demo song among its
# recent projects and runs until its window is closed. Without a display it
# runs on a virtual one (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/install-plugins.sh
if [ -n "${DISPLAY:-}" ]; then
  exec ./build/Velmora
else
  echo "No display: starting Velmora on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/Velmora
fi

#!/usr/bin/env bash
# Installs the built instrument bundles into the per-user VST3 folder, as any
# plug-in install on Linux does, so the program's plug-in scan finds them.
set -euo pipefail
cd "$(dirname "$0")/.."
target="$HOME/.vst3"
mkdir -p "$target"
for bundle in build/vst3/*.vst3; do
  [ -d "$bundle" ] || continue
  name="$(basename "$bundle")"
  # Copy beside the old bundle first, so a failed copy leaves the old one in place.
  rm -rf "$target/.$name.new"
  cp -R "$bundle" "$target/.$name.new"
  rm -rf "$target/$name"
  mv "$target/.$name.new" "$target/$name"
  echo "install-plugins: $target/$name"
done

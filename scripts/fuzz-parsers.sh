#!/usr/bin/env bash
# Builds the SF2, SFZ and MCP request fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each one for a bounded
# time. Usage: scripts/fuzz-parsers.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
compiler="$(command -v clang++ || true)"
args=()
if [[ -n "$compiler" ]]; then
    args+=(-DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_C_COMPILER="$(command -v clang)")
fi
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)"

work="build-fuzz/run"
mkdir -p "$work/sf2" "$work/sfz" "$work/artifacts"
build-fuzz/fuzz_seed_writer "$work/sf2/seed.sf2"
cp fuzz/corpus/sfz/*.sfz "$work/sfz/"
mkdir -p "$work/mcp_request" "$work/mcp_body"
cp fuzz/corpus/mcp_request/* "$work/mcp_request/"
cp fuzz/corpus/mcp_body/* "$work/mcp_body/"

status=0
for target in sf2 sfz mcp_request mcp_body; do
    echo "== fuzz_$target for ${seconds}s"
    if ! build-fuzz/fuzz_$target -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/$target-" "$work/$target" 2>"$work/$target.log"; then
        status=1
        echo "fuzz_$target FAILED; see $work/$target.log and $work/artifacts/"
    fi
    tail -n 3 "$work/$target.log"
done
exit $status

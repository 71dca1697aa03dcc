#!/usr/bin/env bash
# Builds the fuzz targets of the outside-file readers with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/ and runs them
# all side by side for a bounded time, each seeded from its committed corpus
# in fuzz/corpus/<name>/. Any report fails the run; what crashed is kept in
# build-fuzz/run/artifacts/.
# Usage: scripts/fuzz-parsers.sh [--build-only | --run-only] [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=all
case "${1:-}" in
  --build-only) mode=build; shift ;;
  --run-only) mode=run; shift ;;
esac
seconds="${1:-60}"
targets=(sf2 sfz project bundle loop kit preset settings mcp_request mcp_body osc mod import midi s3m xm it mtm okt ptm med dbm dtm dmf profile)

if [[ "$mode" != run ]]; then
  compiler="$(command -v clang++ || true)"
  args=()
  if [[ -n "$compiler" ]]; then
    args+=(-DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_C_COMPILER="$(command -v clang)")
  fi
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  cmake -S fuzz -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
  cmake --build build-fuzz -j"$(nproc)"
fi
[[ "$mode" == build ]] && exit 0

work="build-fuzz/run"
rm -rf "$work"
mkdir -p "$work/artifacts"
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  if [[ -d "fuzz/corpus/$target" ]]; then cp fuzz/corpus/"$target"/* "$work/$target/"; fi
done
build-fuzz/fuzz_seed_writer "$work/sf2/seed.sf2"
build-fuzz/fuzz_mod_seed_writer "$work/mod/seed.mod" "$work/import/seed.zip"
cp fuzz/corpus/midi/*.mid "$work/import/"
cp "$work/mod/seed.mod" "$work/import/"
build-fuzz/fuzz_tracker_seed_writer "$work"
cp "$work"/s3m/* "$work"/xm/* "$work"/it/* "$work/import/"
cp "$work"/mtm/* "$work"/okt/* "$work"/ptm/* "$work"/med/* "$work"/dbm/* "$work"/dtm/* "$work"/dmf/* "$work/import/"

pids=()
for target in "${targets[@]}"; do
  build-fuzz/fuzz_$target -max_total_time="$seconds" -max_len=262144 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/$target-" "$work/$target" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  # A sanitizer report fails the run even where the program went on.
  if ! wait "${pids[$i]}" || grep -q -E "runtime error|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$work/$target.log"; then
    status=1
    echo "fuzz_$target FAILED; see $work/$target.log and $work/artifacts/"
    grep -m 20 -E "ERROR|SUMMARY|runtime error|==[0-9]+==" "$work/$target.log" || true
  fi
  echo "== fuzz_$target: $(grep -E '^(Done|#[0-9]+.*DONE)' "$work/$target.log" | tail -n 1)"
done
exit $status

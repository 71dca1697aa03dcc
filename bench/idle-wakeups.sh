#!/usr/bin/env bash
# The program at rest beside a bare JUCE window, on one X server of their own:
# each one's wake-ups (its threads' voluntary context switches) and CPU over a
# still stretch, once both have settled.
#   bench/idle-wakeups.sh [BUILD_DIR] [SECONDS] [PROGRAM]
# PROGRAM defaults to BUILD_DIR's Velmora; it starts in a fresh home, so its
# welcome window is up as on a first start.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
program=${3:-$build/Velmora}
bare=$build/bench/bare_juce_window
[[ -x $program && -x $bare ]] || { echo "build Velmora and bare_juce_window first" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

xvfb-run -a -s "-screen 0 1920x1080x24" env HOME="$home" SECONDS_TO_MEASURE="$seconds" \
    PROGRAM="$(realpath "$program")" BARE="$(realpath "$bare")" bash -c '
switches () { cat /proc/$1/task/*/status 2>/dev/null | awk "/^voluntary_ctxt_switches/ { n += \$2 } END { print n }"; }
ticks () { awk "{ print \$14 + \$15 }" /proc/$1/stat; }
"$PROGRAM" > /dev/null 2>&1 & program=$!
"$BARE" > /dev/null 2>&1 & bare=$!
sleep 8
declare -A s0 t0
for p in $program $bare; do s0[$p]=$(switches $p); t0[$p]=$(ticks $p); done
sleep "$SECONDS_TO_MEASURE"
hz=$(getconf CLK_TCK)
for p in $program $bare; do
    name=$([ $p = $program ] && echo program || echo bare)
    s=$(switches $p); t=$(ticks $p)
    awk -v n=$name -v ds=$((s - s0[$p])) -v dt=$((t - t0[$p])) -v sec=$SECONDS_TO_MEASURE -v hz=$hz \
        "BEGIN { printf \"%-8s %7.1f wake-ups/s %6.2f %% of a core\n\", n, ds / sec, 100 * dt / hz / sec }"
done
kill $program $bare 2>/dev/null; wait 2>/dev/null || true
'

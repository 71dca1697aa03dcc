#!/bin/sh
# Runs a program on $DISPLAY under the given window manager, started first
# and stopped afterwards: with-window-manager.sh WM PROGRAM [ARGS...]
wm="$1"
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
# A window manager takes over the screen a moment after it starts.
sleep 1
"$@"
status=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit $status

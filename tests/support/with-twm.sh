#!/bin/sh
# Runs a program on $DISPLAY under the twm window manager, started first and
# stopped afterwards: with-twm.sh TWM PROGRAM [ARGS...]
# twm's own settings ask for fonts a bare X server lacks; ours name only the
# server's built-in "fixed".
twm="$1"
shift
"$twm" -f "$(dirname "$0")/twmrc" >/dev/null 2>&1 &
twm_pid=$!
# A window manager takes over the screen a moment after it starts; one that
# has already gone could not, and the run would test nothing.
sleep 1
if ! kill -0 "$twm_pid" 2>/dev/null; then
  echo "with-twm.sh: $twm did not start" >&2
  exit 1
fi
"$@"
status=$?
kill "$twm_pid" 2>/dev/null
wait "$twm_pid" 2>/dev/null
exit $status

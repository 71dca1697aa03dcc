#!/bin/sh
# Runs a program on $DISPLAY under the twm window manager, started first and
# stopped afterwards: with-twm.sh TWM PROGRAM [ARGS...]
# twm's own settings ask for fonts a bare X server lacks; ours name only the
# server's built-in "fixed".
twm="$1"
shift
root_windows() { xwininfo -root -children 2>/dev/null | grep -c '^ *0x'; }
before=$(root_windows)
"$twm" -f "$(dirname "$0")/twmrc" >/dev/null 2>&1 &
twm_pid=$!
# A window manager takes over the screen a moment after it starts: twm has
# once it has made its own windows on the root, which it does after taking
# the root's redirection. One that has gone could not, and the run would
# test nothing. The minute only bounds a hang.
tries=0
until [ "$(root_windows)" -gt "$before" ]; do
  if ! kill -0 "$twm_pid" 2>/dev/null || [ "$tries" -ge 600 ]; then
    echo "with-twm.sh: $twm did not start" >&2
    kill "$twm_pid" 2>/dev/null
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
"$@"
status=$?
kill "$twm_pid" 2>/dev/null
wait "$twm_pid" 2>/dev/null
exit $status

#!/bin/sh
# Runs a command with an X display for Wine's windows: the one in DISPLAY when there is one,
# otherwise a private Xvfb for the length of the command, with the window manager that
# BRISEL_WINDOW_MANAGER names (openbox) when it is set.
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
# Stopped from outside (a test time-out): take the display down as well.
trap 'kill ${child:+"$child"} "$server" 2>/dev/null; rm -rf "$dir"; exit 143' HUP INT TERM
tries=0
while [ ! -s "$dir/display" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
if [ -n "${BRISEL_WINDOW_MANAGER:-}" ]; then
  "$BRISEL_WINDOW_MANAGER" --sm-disable >"$dir/wm.log" 2>&1 &
  manager=$!
  trap 'kill ${child:+"$child"} "$manager" "$server" 2>/dev/null; rm -rf "$dir"; exit 143' HUP INT TERM
  tries=0
  while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
fi
# In the background, so that a signal reaches the trap while the command runs.
"$@" &
child=$!
wait "$child"
status=$?
kill ${manager:+"$manager"} "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status

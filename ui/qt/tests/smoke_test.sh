#!/usr/bin/env bash
# Runs lzwconv-gui under a virtual X server: it must show its window, and
# Escape sent through the X server must end it with exit code 0. Its
# arguments, Qt's own options among them, are ignored: with -platform acting
# the window would not appear on the X server.
#   smoke_test.sh PROGRAM
set -euo pipefail
program="$1"
export LZWCONV_SMOKE_PROGRAM="$program"
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  unset QT_QPA_PLATFORM
  "$LZWCONV_SMOKE_PROGRAM" -platform offscreen -reverse ignored-argument another.txt &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^lzwconv v01\.00" | head -n 1)
  if [ -z "$window" ]; then
    echo "smoke: the window did not appear" >&2
    kill "$pid" 2>/dev/null
    exit 1
  fi
  echo "smoke: window $window is up"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Escape
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "smoke: Escape did not end the program" >&2
    kill "$pid"
    exit 1
  fi
  wait "$pid"
  status=$?
  echo "smoke: exit code $status"
  exit "$status"
'

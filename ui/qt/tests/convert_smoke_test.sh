#!/usr/bin/env bash
# Converts a file with lzwconv-gui under a virtual X server, driven through
# the X server like a user: Tab to Select, Space, type the path into the
# Open-file dialog, Enter, Tab to Convert, Space, Enter on the "Done!" box,
# Escape. The container must be byte-identical to the one lzwconv writes.
# (Without a window manager nothing moves the keyboard focus between
# windows, so the script focuses each window it types into.)
#   convert_smoke_test.sh PROGRAM CLI WORKDIR
set -euo pipefail
program="$1" cli="$2" work="$3"
rm -rf "$work"
mkdir -p "$work/gui" "$work/cli"
seq 1 30000 > "$work/gui/numbers.txt"
cp "$work/gui/numbers.txt" "$work/cli/numbers.txt"
"$cli" -q "$work/cli/numbers.txt"

export LZWCONV_SMOKE_PROGRAM="$program" LZWCONV_SMOKE_FILE="$work/gui/numbers.txt"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  unset QT_QPA_PLATFORM
  step() { sleep 0.3; }
  gone() {  # waits until window $1 is no longer shown
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$1" || return 0
      sleep 0.1
    done
    echo "smoke: window $1 stays up" >&2
    return 1
  }
  "$LZWCONV_SMOKE_PROGRAM" &
  pid=$!
  frame=$(timeout 30 xdotool search --sync --onlyvisible --name "^lzwconv v01\.00" | head -n 1)
  [ -n "$frame" ] || { echo "smoke: no window" >&2; kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$frame"; step
  xdotool key Tab; step          # Exit -> Select
  xdotool key space; step
  open=$(timeout 10 xdotool search --sync --onlyvisible --name "^Open" | head -n 1)
  [ -n "$open" ] || { echo "smoke: no Open-file dialog" >&2; kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$open"
  xdotool type --delay 5 "$LZWCONV_SMOKE_FILE"; step
  xdotool key Return
  gone "$open" || { kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$frame"; step
  xdotool key Tab; step          # Select -> Convert
  xdotool key space
  box=""
  for _ in $(seq 1 100); do
    box=$(xdotool search --onlyvisible --name "^lzwconv v01\.00" | grep -vx "$frame" | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "smoke: no message box" >&2; kill "$pid"; exit 1; }
  echo "smoke: message box \"$(xdotool getwindowname "$box")\""
  xdotool windowfocus --sync "$box"; xdotool key Return
  gone "$box" || { kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$frame"; xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "smoke: still running" >&2; kill "$pid"; exit 1; fi
  wait "$pid"
'
status=$?
[ "$status" -eq 0 ] || { echo "smoke: exit code $status" >&2; exit 1; }
cmp "$work/gui/numbers.txt.LZW" "$work/cli/numbers.txt.LZW"
echo "smoke: the window wrote the same container as lzwconv"

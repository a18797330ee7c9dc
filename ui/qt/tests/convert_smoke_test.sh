#!/usr/bin/env bash
# Converts a file with lzwconv-gui under a virtual X server, driven through
# the X server like a user: Tab to Select, Space, type the path into the
# Open-file dialog, Enter, Tab to Convert, Space, Enter on the "Done!" box,
# Escape. The container must be byte-identical to the one lzwconv writes.
#   convert_smoke_test.sh PROGRAM CLI WORKDIR
set -euo pipefail
program="$1" cli="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work/gui" "$work/cli"
seq 1 30000 > "$work/gui/numbers.txt"
cp "$work/gui/numbers.txt" "$work/cli/numbers.txt"
"$cli" -q "$work/cli/numbers.txt"

export LZWCONV_SMOKE_PROGRAM="$program" LZWCONV_SMOKE_FILE="$work/gui/numbers.txt"
export LZWCONV_X11_STEPS="$here/x11_steps.sh"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  . "$LZWCONV_X11_STEPS"
  steps() {
    x11_start "$LZWCONV_SMOKE_PROGRAM"
    x11_select "$LZWCONV_SMOKE_FILE"
    x11_convert "$LZWCONV_SMOKE_FILE.LZW"
    x11_wait_box
    x11_answer_box
    xdotool windowfocus --sync "$frame"; xdotool key Escape
    x11_wait_exit 10
  }
  x11_attempts "$LZWCONV_SMOKE_FILE.LZW" steps
'
status=$?
[ "$status" -eq 0 ] || { echo "smoke: exit code $status" >&2; exit 1; }
cmp "$work/gui/numbers.txt.LZW" "$work/cli/numbers.txt.LZW"
echo "smoke: the window wrote the same container as lzwconv"

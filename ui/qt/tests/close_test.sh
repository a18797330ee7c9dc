#!/usr/bin/env bash
# A window manager's close request (WM_DELETE_WINDOW through the X server)
# while a conversion runs: the program must finish the conversion, show its
# "Done!" box, and once the box is closed end by itself with exit code 0.
# The container must be the one lzwconv writes.
#   close_test.sh SLOW_PROGRAM X11_CLOSE CLI WORKDIR
set -euo pipefail
program="$1" x11_close="$2" cli="$3" work="$4"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work/gui" "$work/cli"
head -c 2000000 /dev/urandom > "$work/gui/noise.bin"
cp "$work/gui/noise.bin" "$work/cli/noise.bin"
"$cli" -q "$work/cli/noise.bin"

export LZWCONV_SMOKE_PROGRAM="$program" LZWCONV_SMOKE_FILE="$work/gui/noise.bin"
export LZWCONV_X11_STEPS="$here/x11_steps.sh" LZWCONV_X11_CLOSE="$x11_close" LZWCONV_LOG="$work/gauge.log"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  . "$LZWCONV_X11_STEPS"
  steps() {
    x11_start "$LZWCONV_SMOKE_PROGRAM" "$LZWCONV_LOG"
    x11_select "$LZWCONV_SMOKE_FILE"
    : > "$LZWCONV_LOG"
    x11_convert
    # The conversion runs once the gauge moves.
    for _ in $(seq 1 100); do grep -q "^gauge [1-9]" "$LZWCONV_LOG" && break; sleep 0.1; done
    grep -q "^gauge [1-9]" "$LZWCONV_LOG" || x11_fail "the conversion did not start"
    "$LZWCONV_X11_CLOSE" "$frame" || x11_fail "could not send WM_DELETE_WINDOW"
    drawn=$(grep -c "^gauge" "$LZWCONV_LOG")
    echo "close: WM_DELETE_WINDOW sent after $drawn draws"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || x11_fail "the close request did not wait for the conversion"
    x11_wait_box
    [ "$(grep -c "^gauge" "$LZWCONV_LOG")" -gt "$drawn" ] || x11_fail "the conversion stopped"
    x11_answer_box
    # No other input: the program ends by the close request it kept.
    x11_wait_exit 10
  }
  x11_attempts "$LZWCONV_SMOKE_FILE.LZW" steps
'
status=$?
[ "$status" -eq 0 ] || { echo "close: exit code $status" >&2; exit 1; }
cmp "$work/gui/noise.bin.LZW" "$work/cli/noise.bin.LZW"
echo "close: the close request ended the program after the conversion, exit 0"

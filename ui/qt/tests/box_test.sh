#!/usr/bin/env bash
# The "Done!" box after a large conversion is drawn whole, text and OK
# button, every time, whatever close requests came during the conversion:
# runs of the real program under a virtual X server, without a window
# manager and with one (openbox, when installed), each compressing a file of
# SIZE bytes (256 MiB by default), with no close request, a WM_DELETE_WINDOW
# message, the window manager's close (wmctrl -c) or Alt+F4 given during the
# conversion. The box is taken from the X server as it shows it
# (x11_box_shot) and must be the box as Qt draws it; a close request must
# end the program once the box is closed; every run writes the same
# container.
#   box_test.sh PROGRAM X11_CLOSE BOX_SHOT MAKE_INPUT WORKDIR SHOTDIR RUNS [SIZE]
# RUNS is the count of runs per close request; LZWCONV_BOX_RUNS, when set,
# replaces it, for a longer hunt than the test suite's:
#   LZWCONV_BOX_RUNS=20 ctest --preset default -R ui_box_after_conversion --timeout 3600
set -euo pipefail
program="$1" x11_close="$2" box_shot="$3" make_input="$4" work="$5" shots="$6"
runs="${LZWCONV_BOX_RUNS:-$7}" size="${8:-268435456}"
case "$runs" in ''|*[!0-9]*|0) echo "box: runs must be a positive count, not '$runs'" >&2; exit 2 ;; esac
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work" "$shots"
# Text-like bytes that compress as documents do; without the benchmarks'
# generator, numbered lines.
if [ -x "$make_input" ]; then
  "$make_input" text "$size" 1 >"$work/big.txt"
else
  # (seq ends on SIGPIPE once head has its bytes.)
  { seq 1 100000000 || true; } | head -c "$size" >"$work/big.txt"
fi
trap 'rm -f "$work/big.txt" "$work/big.txt.LZW"' EXIT

export LZWCONV_PROGRAM="$program" LZWCONV_X11_CLOSE="$x11_close" LZWCONV_BOX_SHOT="$box_shot"
export LZWCONV_WORK="$work" LZWCONV_SHOTS="$shots" LZWCONV_RUNS="$runs"
export LZWCONV_X11_STEPS="$here/x11_steps.sh"
inside() {
  set -u
  . "$LZWCONV_X11_STEPS"
  manager="$1"; shift
  if [ "$manager" = openbox ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    wmctrl -m >/dev/null 2>&1 || { echo "box: openbox did not start" >&2; exit 1; }
  fi
  run=0
  for close in "$@"; do
    for _ in $(seq 1 "$LZWCONV_RUNS"); do
      run=$((run + 1))
      name="$manager-$close-$run"
      one_run() {
        x11_start "$LZWCONV_PROGRAM"
        x11_select "$LZWCONV_WORK/big.txt"
        xdotool windowfocus --sync "$frame"; x11_step
        xdotool key Tab                                    # Select -> Convert
        xdotool key space                                  # Convert
        # A close request part way, as the user gives it.
        local asked=no
        if [ "$close" != none ]; then
          sleep 0.3
          [ "$(xdotool search --onlyvisible --name "$x11_name" | wc -l)" = 1 ] ||
            x11_fail "$name: the conversion ended before the close request"
          case "$close" in
            delete) "$LZWCONV_X11_CLOSE" "$frame" ;;
            wmctrl) wmctrl -i -c "$frame" ;;
            altf4) xdotool windowfocus --sync "$frame"; xdotool key alt+F4 ;;
          esac
          asked=yes
        fi
        box=""
        for _ in $(seq 1 1200); do
          box=$(xdotool search --onlyvisible --name "$x11_name" | grep -vx "$frame" | head -n 1 || true)
          [ -n "$box" ] && break
          sleep 0.1
        done
        [ -n "$box" ] || x11_fail "$name: no message box"
        "$LZWCONV_BOX_SHOT" "$box" "$(xdotool getwindowname "$box")" "Done!" \
          "$LZWCONV_SHOTS/box-$name.png" || x11_fail "$name: the box is not drawn"
        x11_answer_box
        if [ "$asked" = no ]; then
          xdotool windowfocus --sync "$frame"; xdotool key Escape
        fi
        x11_wait_exit 20 || x11_fail "$name: exit code $?"
      }
      x11_attempts "$LZWCONV_WORK/big.txt.LZW" one_run || exit 1
      sum="$(cksum <"$LZWCONV_WORK/big.txt.LZW")"
      [ -f "$LZWCONV_WORK/container.sum" ] || echo "$sum" >"$LZWCONV_WORK/container.sum"
      [ "$sum" = "$(cat "$LZWCONV_WORK/container.sum")" ] ||
        { echo "box: $name: the container differs from the first run's" >&2; exit 1; }
      echo "box: $name: drawn whole"
    done
  done
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  return 0
}
# (xvfb-run's shell passes no exported function on: the function's text is.)
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f inside); inside none none delete"
if command -v openbox >/dev/null && command -v wmctrl >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f inside); inside openbox none delete wmctrl altf4"
else
  echo "box: openbox or wmctrl missing: no run with a window manager" >&2
fi
echo "box: every box drawn whole; screenshots in $shots"

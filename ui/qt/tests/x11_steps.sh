# Steps of a user at lzwconv-gui under a virtual X server, for the scripts
# that drive it through the X server (source this file inside xvfb-run).
# Without a window manager nothing moves the keyboard focus between windows,
# so each step focuses the window it types into.
#   x11_start PROGRAM [LOG]    starts it; sets $pid and $frame
#   x11_select FILE            Tab to Select, Space, FILE typed into Qt's
#                              Open-file dialog, Enter
#   x11_convert [OUTPUT]       Tab to Convert, Space; with OUTPUT, waits
#                              for the conversion to create it
#   x11_wait_box               waits for the message box; sets $box
#   x11_answer_box             Enter on the message box
#   x11_wait_exit SECONDS      waits for the program's end; its exit status
#   x11_attempts OUTPUT STEPS  runs the function STEPS in a subshell, again
#                              (three times at most) when it failed before
#                              anything wrote OUTPUT
#
# Under load the X server's keys now and then do not reach the program (a
# path typed into the Open-file dialog, a Tab or Space just after a focus
# change). A run in which no conversion began says nothing of the program:
# x11_attempts starts it again. A run that failed after OUTPUT appeared is
# not repeated.
unset QT_QPA_PLATFORM
x11_name='^lzwconv v01\.00'
x11_step() { sleep 0.3; }
x11_fail() {
  echo "x11: $*" >&2
  kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  exit 1
}
x11_gone() {  # waits until window $1 is no longer shown
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
x11_start() {
  "$1" 2>"${2:-/dev/null}" &
  pid=$!
  frame=$(timeout 30 xdotool search --sync --onlyvisible --name "$x11_name" | head -n 1)
  [ -n "$frame" ] || x11_fail "no window"
}
x11_select() {
  xdotool windowfocus --sync "$frame"; x11_step
  xdotool key Tab; x11_step          # Exit -> Select
  xdotool key space; x11_step
  local open
  open=$(timeout 10 xdotool search --sync --onlyvisible --name "^Open" | head -n 1)
  [ -n "$open" ] || x11_fail "no Open-file dialog"
  xdotool windowfocus --sync "$open"
  xdotool type --delay 5 "$1"; x11_step
  xdotool key Return
  x11_gone "$open" || x11_fail "the Open-file dialog stays up"
}
x11_convert() {
  xdotool windowfocus --sync "$frame"; x11_step
  xdotool key Tab; x11_step          # Select -> Convert
  xdotool key space
  [ $# -eq 0 ] && return 0
  for _ in $(seq 1 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  x11_fail "Convert did not start a conversion"
}
x11_wait_box() {
  box=""
  for _ in $(seq 1 300); do
    box=$(xdotool search --onlyvisible --name "$x11_name" | grep -vx "$frame" | head -n 1 || true)
    [ -n "$box" ] && return 0
    sleep 0.1
  done
  x11_fail "no message box"
}
x11_answer_box() {
  echo "x11: message box \"$(xdotool getwindowname "$box")\""
  xdotool windowfocus --sync "$box"; xdotool key Return
  x11_gone "$box" || x11_fail "the message box stays up"
}
x11_wait_exit() {
  for _ in $(seq 1 $(($1 * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then x11_fail "still running"; fi
  wait "$pid"
}
x11_attempts() {
  local output="$1" steps="$2" attempt status
  for attempt in 1 2 3; do
    rm -f "$output"
    ( "$steps" ) && return 0
    status=$?
    [ -e "$output" ] && return "$status"
    echo "x11: attempt $attempt converted nothing; starting again" >&2
  done
  return 1
}

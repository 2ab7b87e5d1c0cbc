#!/usr/bin/env bash
# The whole program in a real X server, driven as a user would: the window's class, the
# settings window, a count typed into the table, Enter, the running field, a close from the
# window's close box, and a close while the error report is up. Run under xvfb-run; the one
# argument is the tolvessa binary.
set -euo pipefail

program=${1:?usage: run_e2e.sh path/to/tolvessa}
here=$(cd "$(dirname "$0")" && pwd)
shots=$(mktemp -d /tmp/tolvessa-e2e.XXXXXX)
export QT_QPA_PLATFORM=xcb
readonly caption="Tolvessa - Chemical simulation"
readonly deadline=10  # seconds for each wait; only a failing run waits that long

pid=""
# Whatever stops the script early: say where the screenshots are, and end the program;
# a passing run leaves nothing behind.
on_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    echo "e2e: screenshots in $shots" >&2
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  else
    rm -rf "$shots"
  fi
}
trap on_exit EXIT
fail() {
  echo "e2e: FAILED: $*" >&2
  exit 1
}

# Polls a command until it succeeds or the deadline passes.
wait_for() {
  local what=$1
  shift
  local until=$((SECONDS + deadline))
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

find_window() {
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1)
  [ -n "$window" ]
}

# Sets x, y, width, height of the window's client area (no window manager: no frame).
read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y width=$WIDTH height=$HEIGHT
}

client_size_is() { read_geometry && [ "${width}x${height}" = "$1" ]; }

# Screenshot of the whole screen, cropped to the client area, and its colour histogram.
shoot() {
  local name=$1
  import -window root "$shots/$name-screen.png"
  convert "$shots/$name-screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$shots/$name.png"
  convert "$shots/$name.png" -format %c histogram:info:- > "$shots/$name.txt"
}

# Pixels of the histogram whose colour matches an awk condition on r, g, b.
count_where() {
  awk -v cond="$2" '
    { split($0, a, /[(),]/); r = a[2] + 0; g = a[3] + 0; b = a[4] + 0; n = $1 + 0
      if ((cond == "light" && r >= 192 && g >= 192 && b >= 192) ||
          (cond == "face" && r == g && g == b && r >= 208 && r < 255) ||
          (cond == "black" && r == 0 && g == 0 && b == 0) ||
          (cond == "FFFFFF" && r == 255 && g == 255 && b == 255) ||
          (cond == "0000FF" && r == 0 && g == 0 && b == 255) ||
          (cond == "008000" && r == 0 && g == 128 && b == 0) ||
          (cond == "FF0000" && r == 255 && g == 0 && b == 0)) total += n }
    END { print total + 0 }' "$shots/$1.txt"
}

# Whether at least the given percentage of the shot's pixels match the condition.
share_at_least() { [ $((100 * $(count_where "$1" "$2"))) -ge $(($3 * width * height)) ]; }

# The run's field: mostly black, every element's colour, and as much white as 200 H atoms.
field_is_running() {
  shoot run
  local white
  white=$(count_where run FFFFFF)
  share_at_least run black 50 || return 1
  for colour in 0000FF 008000 FF0000; do
    [ "$(count_where run $colour)" -ge 50 ] || return 1
  done
  [ "$white" -ge 6000 ] && [ "$white" -le 40000 ]
}

exits_with_zero() {
  local until=$((SECONDS + deadline))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$until" ] || fail "the program did not end after the close request"
    sleep 0.1
  done
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

start_program() {
  "$program" &
  pid=$!
  wait_for "the main window" find_window
}

# The class of the window (WM_CLASS: instance, then class) is the one its desktop entry
# names, so that a desktop shows the entry's name and icon for the running window.
class_matches_the_entry() {
  local entry="$here/../../data/org.tolvessa.Tolvessa.desktop" wanted shown
  wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
  shown=$(xprop -id "$window" WM_CLASS)
  [ -n "$wanted" ] || fail "no StartupWMClass in $entry"
  [[ "$shown" == *", \"$wanted\"" ]] || fail "the window's $shown is not the entry's $wanted"
  echo "e2e: the window's class is the desktop entry's: $wanted"
}

# Types a count into the "Number" cell of row 1 (H) and presses Enter. The middle of the
# cell: the grid at (8, 16) in the panel, inside its frame (a pixel or two, depending on
# the style) cells of 64 x 20, each with a 1-pixel line.
type_hydrogen_count() {
  read_geometry
  xdotool windowfocus --sync "$window"
  xdotool mousemove --sync $((x + 8 + 1 + 2 * 65 + 32)) $((y + 16 + 1 + 21 + 10)) click 1
  xdotool key F2 ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}

find_report() {
  report=$(xdotool search --onlyvisible --name "^Tolvessa\$" 2>/dev/null | head -1)
  [ -n "$report" ]
}

# 1. Closing the settings window ends the program at once, normally.
start_program
class_matches_the_entry
"$here/send_close_request.py" "$window"
exits_with_zero
echo "e2e: closing before the run ends the program with status 0"

# 2. A run with an edited count.
start_program
wait_for "the laid-out client size" client_size_is 396x276
shoot settings
# A light panel of the face colour holding the white table, not a dark field.
share_at_least settings light 90 || fail "the settings window is not mostly light"
share_at_least settings face 20 || fail "too little face colour in the settings window"
share_at_least settings FFFFFF 20 || fail "no white table in the settings window"
echo "e2e: settings window at ${x},${y}, client ${width}x${height}"

type_hydrogen_count 200

wait_for "the 800 x 600 field" client_size_is 800x600
wait_for "a running field with 200 H atoms" field_is_running
echo "e2e: the field runs: $(count_where run black) black, $(count_where run FFFFFF) white pixels"

"$here/send_close_request.py" "$window"
exits_with_zero
echo "e2e: closing during the run ends the program with status 0"

# 3. A close request while the error report is up is kept: answering the report ends the
# program, without a second close. The request reaches the program before the key that
# answers the report, since the server delivers both in the order they were sent.
start_program
type_hydrogen_count x
wait_for "the report of the refused count" find_report
"$here/send_close_request.py" "$window"
xdotool windowfocus --sync "$report"
xdotool key Return
exits_with_zero
echo "e2e: a close during the error report ends the program once the report is answered"
echo "e2e: passed"

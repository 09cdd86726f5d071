#!/usr/bin/env bash
# The chart window under a window manager (openbox), as an operator's desktop
# has one: its title names the recording, it cannot be made smaller than its
# canvas, and its close button asks the save question in the window while
# marks are unsaved (anything but y or n goes back; y saves and ends); and the
# click that gives it the keyboard back does nothing else.
# Usage: window_manager.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
command -v openbox >/dev/null || fail "openbox is missing (tools/install-deps.sh installs it)"
command -v wmctrl >/dev/null || fail "wmctrl is missing (tools/install-deps.sh installs it)"
# On a busy machine the display may refuse the first connection: start openbox
# again while it has not taken the display.
OPENBOX_PID=""
trap 'stop_process "$OPENBOX_PID"; e2e_cleanup' EXIT
for tries in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    if [ -z "$OPENBOX_PID" ] || ! kill -0 "$OPENBOX_PID" 2>/dev/null; then
        openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
        OPENBOX_PID=$!
    fi
    sleep 0.2
done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start: $(cat "$E2E_WORK/openbox.log")"

start_on_sample
title=$(xdotool getwindowname "$WINDOW")
[ "$title" = "TRACEMARK — sample.txt" ] || fail "the title is '$title'"

# Smaller than the canvas at 1x: the window manager keeps the minimum.
xdotool windowsize "$WINDOW" 500 350
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
[ "$WIDTH" -ge 800 ] && [ "$HEIGHT" -ge 480 ] || fail "the window was made ${WIDTH}x${HEIGHT}, smaller than 800x480"

# The click that gives the window the keyboard back does nothing else: on a
# correction page with no marks, a click after another window took the
# keyboard, then a second click at the same spot, leave one mark (had the
# first click counted, the second would have taken its mark away again).
type_in_window r
sleep 0.5
xmessage -name thief -center "another window" &
THIEF_PID=$!
trap 'stop_process "$THIEF_PID"; stop_process "$OPENBOX_PID"; e2e_cleanup' EXIT
for tries in $(seq 50); do
    THIEF=$(xdotool search --onlyvisible --classname thief 2>/dev/null | head -n 1)
    [ -n "$THIEF" ] && break
    sleep 0.1
done
[ -n "$THIEF" ] || fail "the other window did not appear"
xdotool windowactivate --sync "$THIEF" || fail "the other window did not get the keyboard"
sleep 0.3
click_at 300 150
sleep 1.2  # not a double-click, whose second press is no press
click_at 300 150
sleep 0.5
press_keys Escape
sleep 0.3
type_in_window y
sleep 0.5
marks=$(lead_marks "$E2E_DRIVES/d/data/map/samplepr.csv" 1 | wc -l)
[ "$marks" -eq 1 ] || fail "after the focus click and one click lead 1 holds $marks marks, not 1"
stop_process "$THIEF_PID"

# Marks calculated and not saved: the close button asks in the window.
type_in_window c
type_in_window y
sleep 0.5
wmctrl -i -c "$WINDOW"
sleep 1
program_running || fail "the close button ended the run with unsaved marks"
xdotool search --onlyvisible --name TRACEMARK >/dev/null || fail "the window went away at the close button"
type_in_window z  # neither y nor n: back to the menu
sleep 0.5
program_running || fail "an answer other than y or n ended the run"
wmctrl -i -c "$WINDOW"
sleep 1
type_in_window y
expect_exit 0 30
[ -s "$E2E_DRIVES/d/data/map/samplepr.csv" ] || fail "y at the close button's question saved nothing"
if grep -qF ' いいですか? <y/n>' "$E2E_WORK/program.stdout"; then fail "the console asked the question"; fi
echo "PASS: the window's title, minimum size and close button under a window manager"

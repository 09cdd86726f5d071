#!/usr/bin/env bash
# Without a display the program answers the dialogue for the sample, then says
# in one line that the chart window cannot open and ends with exit status 1,
# within seconds, instead of waiting for a window no one can see.
# Usage: no_display.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
start_program y y sample 12 10
expect_exit 1 10

out="$E2E_WORK/program.stdout"
err="$E2E_WORK/program.stderr"
grep -q 'を読み込みました。' "$out" || fail "the recording was not read first"
lines=$(cat "$out" "$err" | grep -c 'cannot open the chart window')
[ "$lines" -eq 1 ] || fail "the failure was written $lines times, not once"
[ "$(tail -n 1 "$out")" = " チャートウィンドウを開けません (cannot open the chart window): no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" ] ||
    fail "the last line is not the failure: $(tail -n 1 "$out")"
[ ! -s "$err" ] || fail "more was written: $(cat "$err")"

# Any other reason the window cannot open is written once too.
SDL_VIDEODRIVER=nonesuch start_program y y sample 12 10
expect_exit 1 10
lines=$(cat "$out" "$err" | grep -c 'cannot open the chart window')
[ "$lines" -eq 1 ] || fail "with an unknown video driver the failure was written $lines times, not once"
[ ! -s "$err" ] || fail "more was written: $(cat "$err")"
# A DISPLAY that names no X server: the same one line, and nothing from the
# window system's libraries on standard error.
DISPLAY=:$((1000 + RANDOM % 1000)) start_program y y sample 12 10
expect_exit 1 10
lines=$(cat "$out" "$err" | grep -c 'cannot open the chart window')
[ "$lines" -eq 1 ] || fail "with a DISPLAY naming no server the failure was written $lines times, not once"
grep -q 'does not answer' "$out" || fail "the line does not say that the display does not answer: $(tail -n 1 "$out")"
[ ! -s "$err" ] || fail "more was written: $(cat "$err")"
echo "PASS: without a display the run ends with status 1 and one line"

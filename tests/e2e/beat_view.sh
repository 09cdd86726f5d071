#!/usr/bin/env bash
# The beat view in the real window: the calculated marks of the sample, but
# lead 5's mark at 3728 msec moved to 3788 (a late mark), loaded with "o". "r"
# opens the correction, "b" the beat view of the first beat, Tab goes to the
# beat with the doubtful mark (the one at 3713 msec), which shows lead 5's mark
# in the doubtful colour 75 columns right of the beat. A left click in lead
# 5's band at column 415 puts the mark back at 3713 - 400 + 415 = 3728 msec;
# the mark turns red. b goes back to the page, Escape and "y" save. The saved
# file must hold the calculated marks again.
# Usage: beat_view.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
# The colour of a logical canvas pixel of the chart window, as RRGGBB.
pixel_color() {
    local shot="$E2E_WORK/pixel.ppm"
    window_screenshot "$shot"
    convert "$shot" -format "%[hex:p{$(($1 * SCALE + SCALE / 2)),$(($2 * SCALE + SCALE / 2))}]" info: | cut -c1-6
}

# Twelve bands share rows 40 to 440; lead 5's runs from 40 + ceil(4 * 400 / 12) = 174 to 206.
readonly LEAD5_ROW=190

start_on_sample

calculate_sample_marks
load_file_with_moved_mark

type_in_window o
type_in_window y
type_in_window r
wait_for_color FF0000   # the red marks of the first correction page
press_keys b Tab
wait_for_color FF8000   # the doubtful mark

[ "$(pixel_color 475 "$LEAD5_ROW")" = FF8000 ] ||
    fail "lead 5's mark at 3788 msec is not shown in the doubtful colour at column 475"
[ "$(pixel_color 400 60)" = FF0000 ] || fail "lead 1's mark is not at the beat's column"

click_at 415 "$LEAD5_ROW" 1
sleep 1
[ "$(pixel_color 415 "$LEAD5_ROW")" = FF0000 ] || fail "lead 5's mark did not move to 3728 msec"
[ "$(pixel_color 475 "$LEAD5_ROW")" != FF8000 ] || fail "the doubtful mark is still shown at 3788 msec"
press_keys b Escape
type_in_window y
type_in_window x
expect_exit 0 60

for lead in $(seq 12); do
    diff <(lead_marks "$CALCULATED" "$lead") <(lead_marks "$LOADED" "$lead") >&2 ||
        fail "lead $lead's marks are not the calculated ones"
done
echo "PASS: b shows every lead of a beat, Tab finds the doubtful one, and a click in a band moves its mark"

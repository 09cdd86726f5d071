#!/usr/bin/env bash
# The overview in the real window: the calculated marks of the sample, but lead
# 5's mark at 3728 msec moved to 3788 (60 msec off its lead's delay), loaded
# with "o". "m" shows the grid of 12 leads by 12 beats, with that mark's cell
# (lead 5, beat 5) outlined in red; a left click on the cell opens the
# correction on lead 5's page 3.0-4.0 sec, which shows the mark (a red line at
# column 472); a left click there removes it, Escape and "y" save. The saved
# file must be the loaded one without that mark.
# Usage: overview_click.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
# The colour of a logical canvas pixel of the chart window, as RRGGBB.
pixel_color() {
    local shot="$E2E_WORK/pixel.ppm"
    window_screenshot "$shot"
    convert "$shot" -format "%[hex:p{$(($1 * SCALE + SCALE / 2)),$(($2 * SCALE + SCALE / 2))}]" info: | cut -c1-6
}

# The overview's grid on the 800 x 480 canvas: text unit 16, the grid from
# (48, 32), 656 x 400 pixels; part i of n starts at ceil(i * length / n).
cell_left() { echo $((48 + ((($1 - 1) * 656 + 11) / 12))); }
cell_top() { echo $((32 + ((($1 - 1) * 400 + 11) / 12))); }

start_on_sample

calculate_sample_marks
load_file_with_moved_mark

type_in_window o
type_in_window y
type_in_window m
wait_for_color FF0000   # the outline of the doubtful mark's cell

left=$(cell_left 5) top=$(cell_top 5)
[ "$(pixel_color "$left" "$top")" = FF0000 ] || fail "lead 5's cell of beat 5 is not outlined"
[ "$(pixel_color "$(cell_left 1)" "$(cell_top 1)")" = 440154 ] ||
    fail "lead 1's first cell (delay 0, the low end of the colour map) is $(pixel_color "$(cell_left 1)" "$(cell_top 1)")"
[ "$(pixel_color "$(cell_left 1)" "$(cell_top 5)")" != FF0000 ] || fail "lead 5's first cell is outlined too"

click_at $((left + 20)) $((top + 15)) 1
sleep 1
[ "$(pixel_color 472 150)" = FF0000 ] || fail "the correction page does not show the mark at 3788 msec"
click_at 473 200 1      # 3000 + 473 / 0.6 = 3788.3 msec: within 40 msec of the mark, removes it
press_keys Escape
type_in_window y
type_in_window x
expect_exit 0 60

for lead in 1 2 3 4 6 7 8 9 10 11 12; do
    diff <(lead_marks "$E2E_WORK/loaded.csv" "$lead") <(lead_marks "$LOADED" "$lead") >&2 ||
        fail "lead $lead's marks changed"
done
diff <(lead_marks "$E2E_WORK/loaded.csv" 5 | grep -vx 3788) <(lead_marks "$LOADED" 5) >&2 ||
    fail "lead 5 did not lose exactly the mark of the clicked cell"
echo "PASS: m shows the grid, and a click on an outlined cell opens the page of its mark"

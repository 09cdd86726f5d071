#!/usr/bin/env bash
# The overview's row of groups in the real window: a 12-lead, 30-s recording
# with three planted activation sequences (bench/groups_quality.py
# --write-example), its marks calculated with "c" and saved with "s"; "m" shows
# the row of groups under the grid, and Tab sorts the columns by group: the
# groups' columns follow one another in their colours (orange, sky blue, bluish
# green), as many as tracemark-export --groups counts of the saved marks; Tab
# again puts the columns back in time order.
# Usage: overview_groups.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
# The colour of a logical canvas pixel of the chart window, as RRGGBB.
pixel_color() {
    local shot="$E2E_WORK/pixel.ppm"
    window_screenshot "$shot"
    convert "$shot" -format "%[hex:p{$(($1 * SCALE + SCALE / 2)),$(($2 * SCALE + SCALE / 2))}]" info: | cut -c1-6
}

# The overview on the 800 x 480 canvas: the grid from (48, 32), 656 x 400 pixels, the row of
# groups in rows 434 to 445; column c of n starts at ceil((c - 1) * 656 / n), one pixel in.
row_y=434
column_x() { echo $((48 + (($1 - 1) * 656 + $2 - 1) / $2 + 1)); }
colors=(E69F00 56B4E9 009E73)
# Whether column c of n shows colour in the row of groups, at its top or bottom pixel row
# (a group's name is written over the middle of its columns).
column_shows() {
    local x
    x=$(column_x "$1" "$2")
    [ "$(pixel_color "$x" 434)" = "$3" ] || [ "$(pixel_color "$x" 445)" = "$3" ]
}

python3 "$E2E_SOURCE/bench/groups_quality.py" --write-example "$E2E_WORK/drives/d/data/map" ||
    fail "the planted recording could not be written"
start_program y y planted 12 30
find_chart_window
wait_for_color 0000F0
type_in_window c
type_in_window y
type_in_window s
type_in_window y
# The save is written whole and then renamed: wait until it is there (a slower build takes longer).
saved="$E2E_DRIVES/d/data/map/plantedpr.csv"
for tries in $(seq 150); do
    [ -s "$saved" ] && break
    sleep 0.2
done

exporter="$(dirname "$E2E_BINARY")/tracemark-export"
"$exporter" --groups "$E2E_WORK/groups.csv" "$E2E_DRIVES/d/data/map/plantedpr.csv" ||
    fail "tracemark-export could not write the groups"
mapfile -t sizes < <(awk -F, 'NR > 1 && $1 != "unique" { print $2 }' "$E2E_WORK/groups.csv")
[ "${#sizes[@]}" -eq 3 ] || fail "tracemark-export counts ${#sizes[@]} groups, not the 3 planted"
beats=$((sizes[0] + sizes[1] + sizes[2]))

type_in_window m
wait_for_color E69F00
first_in_time=$(pixel_color "$(column_x 1 "$beats")" "$row_y")
press_keys Tab
for tries in $(seq 50); do
    column_shows "$beats" "$beats" "${colors[2]}" && break
    sleep 0.2
done
column=1
for g in 0 1 2; do
    for n in $(seq "${sizes[$g]}"); do
        column_shows "$column" "$beats" "${colors[$g]}" ||
            fail "column $column by group is not group $((g + 1))'s colour ${colors[$g]}"
        column=$((column + 1))
    done
done
press_keys Tab
sleep 1
[ "$(pixel_color "$(column_x 1 "$beats")" "$row_y")" = "$first_in_time" ] ||
    fail "Tab again does not bring back the first beat in time"
press_keys Escape
wait_for_color 0000F0   # the main chart again
type_in_window x
expect_exit 0 60
echo "PASS: m shows each beat's group under the grid, and Tab sorts the columns by group and back"

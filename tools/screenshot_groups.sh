#!/usr/bin/env bash
# Runs the program under Xvfb on a 12-lead, 30-s recording with three planted
# activation sequences (bench/groups_quality.py --write-example; drive d, ratio
# 0.1, planted.txt, 12 leads, 30 seconds), calculates its marks with "c", shows
# the overview with "m", sorts its columns by group with Tab and saves the
# chart window as a PNG, then ends the run.
# Usage: tools/screenshot_groups.sh [tracemark binary] [output PNG]
#        (defaults: build/tracemark and docs/overview_by_group.png in the source folder)

source_dir=$(realpath "$(dirname "$0")/..")
binary=$(realpath "${1:-$source_dir/build/tracemark}")
output=${2:-$source_dir/docs/overview_by_group.png}
mkdir -p "$(dirname "$output")"
output=$(realpath "$output")
cd "$source_dir"

source tests/e2e/lib.sh

e2e_begin "$binary" .
python3 bench/groups_quality.py --write-example "$E2E_WORK/drives/d/data/map" ||
    fail "the planted recording could not be written"
start_program y y planted 12 30
find_chart_window
wait_for_color 0000F0
type_in_window c
type_in_window y
type_in_window m
wait_for_color E69F00   # group 1's colour in the row of groups
press_keys Tab
sleep 1
window_screenshot "$output"
press_keys Escape
type_in_window x
type_in_window n
expect_exit 0 30
echo "Saved the overview sorted by group (${WINDOW_WIDTH}x${WINDOW_HEIGHT}, scale $SCALE) to $output"

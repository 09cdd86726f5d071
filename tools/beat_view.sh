#!/usr/bin/env bash
# Makes the README's picture of the beat view with the program itself, under
# Xvfb, on the bundled sample (drive d, ratio 0.1, sample.txt, 12 leads,
# 10 seconds): "c" calculates the marks, "r" opens the correction, "b" the beat
# view of the beat nearest the first page's middle, Right goes one beat on; the
# chart window is saved as a PNG, and the run ends without saving.
# Usage: tools/beat_view.sh [tracemark binary] [output PNG]
#        (defaults: build/tracemark and docs/beat.png in the source folder)

source_dir=$(realpath "$(dirname "$0")/..")
binary=$(realpath "${1:-$source_dir/build/tracemark}")
output=${2:-$source_dir/docs/beat.png}
mkdir -p "$(dirname "$output")"
output=$(realpath "$output")
cd "$source_dir"

source tests/e2e/lib.sh

e2e_begin "$binary" .
start_on_sample
type_in_window c
type_in_window y
type_in_window r
wait_for_color FF0000   # the red marks of the first correction page
press_keys b Right
wait_for_color 303030   # the lines between the leads' bands
sleep 0.5               # the Right press drawn too
window_screenshot "$output"
press_keys Escape Escape
type_in_window n        # the save question after the correction
type_in_window x
type_in_window n        # the save question of x: the calculated marks are not kept
expect_exit 0 30
echo "Saved the beat view (${WINDOW_WIDTH}x${WINDOW_HEIGHT}, scale $SCALE) to $output"

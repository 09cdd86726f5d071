#!/usr/bin/env bash
# Runs the program on the bundled sample under Xvfb (drive d, ratio 0.1,
# sample.txt, 12 leads, 10 seconds), waits for the first chart and saves the
# chart window as a PNG, then ends the run with "x".
# Usage: tools/screenshot.sh [tracemark binary] [output PNG]
#        (defaults: build/tracemark and docs/chart.png in the source folder)

source_dir=$(realpath "$(dirname "$0")/..")
binary=$(realpath "${1:-$source_dir/build/tracemark}")
output=${2:-$source_dir/docs/chart.png}
mkdir -p "$(dirname "$output")"
output=$(realpath "$output")
cd "$source_dir"

source tests/e2e/lib.sh

e2e_begin "$binary" .
start_program y y sample 12 10
find_chart_window
# The chart is shown all at once when the menu waits for its answer, so the
# blue trace means trace, marks and menu line are all on screen.
wait_for_color 0000F0
window_screenshot "$output"
type_in_window x
expect_exit 0 30
echo "Saved the chart window (${WINDOW_WIDTH}x${WINDOW_HEIGHT}, scale $SCALE) to $output"

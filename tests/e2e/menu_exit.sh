#!/usr/bin/env bash
# The operator answers the start-up dialogue for the sample (drive d, ratio 0.1,
# sample.txt, 12 leads, 10 seconds), waits for the chart with its blue trace of
# lead 1 and types "x" in the chart window: the run ends with exit status 0.
# Usage: menu_exit.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
start_on_sample
type_in_window x
expect_exit 0 30
echo "PASS: x in the chart window ends the run with status 0"

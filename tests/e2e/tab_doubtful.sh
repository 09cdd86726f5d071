#!/usr/bin/env bash
# Tab reaches a doubtful mark of a loaded peakR file: the calculated marks of
# the sample, but lead 5's mark at 3728 msec moved to 3788 (60 msec off its
# lead's delay). "o" loads the file, "r" opens the correction on lead 1, Tab
# jumps to lead 5's page 3.0-4.0 sec, where a left click at column 473
# (3788.3 msec) removes the doubtful mark; Escape and "y" save. The saved file
# must be the loaded one without that mark.
# Usage: tab_doubtful.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
start_on_sample

calculate_sample_marks
load_file_with_moved_mark

type_in_window o
type_in_window y
type_in_window r
wait_for_color FF0000
press_keys Tab
click_at 473 200 1      # 3000 + 473 / 0.6 = 3788.3 msec: within 40 msec of the doubtful mark
press_keys Escape
type_in_window y
type_in_window x
expect_exit 0 60

[ "$(head -n 1 "$LOADED" | tr -d ' ')" = 13 ] || fail "the saved table has $(head -n 1 "$LOADED") rows"
for lead in 1 2 3 4 6 7 8 9 10 11 12; do
    diff <(lead_marks "$E2E_WORK/loaded.csv" "$lead") <(lead_marks "$LOADED" "$lead") >&2 ||
        fail "lead $lead's marks changed"
done
diff <(lead_marks "$E2E_WORK/loaded.csv" 5 | grep -vx 3788) <(lead_marks "$LOADED" 5) >&2 ||
    fail "lead 5 did not lose exactly its doubtful mark"
echo "PASS: Tab reaches the doubtful mark of a loaded file, and its removal is saved"

#!/usr/bin/env bash
# A correction driven by keys, with no right click: "c" fills the marks, "r"
# opens the correction; End goes to lead 1's last page, eleven Downs to the
# first page of lead 12, where a left click at column 500 adds a mark at
# 833 msec; u takes it back and U puts it back again; Escape leaves at once and
# "y" answers the save question. The saved file must be the calculated marks
# with that one mark more on lead 12.
# Usage: correction_keys.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
start_on_sample

calculate_sample_marks

type_in_window c
type_in_window y
type_in_window r
wait_for_color FF0000   # the red marks of the first correction page

press_keys End Down Down Down Down Down Down Down Down Down Down Down
click_at 500 200 1      # 500 / 0.6 = 833.3 msec on lead 12's first page
press_keys u U Escape
type_in_window y        # the save question, as after the last page
type_in_window x
expect_exit 0 60

saved="$E2E_DRIVES/d/data/map/samplepr.csv"
[ -f "$saved" ] || fail "no peakR file was saved"
[ "$(head -n 1 "$saved" | tr -d ' ')" = "$(($(head -n 1 "$CALCULATED" | tr -d ' ') + 1))" ] ||
    fail "the saved table does not have one row more: $(head -n 1 "$saved")"
for lead in $(seq 11); do
    diff <(lead_marks "$CALCULATED" "$lead") <(lead_marks "$saved" "$lead") >&2 ||
        fail "lead $lead's marks changed"
done
diff <( (lead_marks "$CALCULATED" 12; echo 833) | sort -n) <(lead_marks "$saved" 12) >&2 ||
    fail "lead 12 does not have exactly the one added mark"
echo "PASS: a correction driven by keys, with undo and redo, is saved exactly"

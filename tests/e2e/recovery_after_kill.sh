#!/usr/bin/env bash
# Unsaved corrections survive the end of the process. The sample's marks are
# calculated and saved; a correction then adds a mark at 833 msec on lead 12,
# and the program is killed with SIGKILL in the middle of the correction. The
# saved file must be unchanged, and the next run offers the recovery file: "y"
# restores it and "s" saves exactly the calculated marks and that mark. The
# same again, after the saved marks are loaded, with Ctrl+C (SIGINT) and a mark on lead 11: the run ends at once
# with a line that says where the marks are kept.
# Usage: recovery_after_kill.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"

# Waits until the recovery file holds mark on lead.
wait_for_recovered_mark() {
    local lead=$1 mark=$2 tries
    for tries in $(seq 100); do
        [ -f "$RECOVERY" ] && lead_marks "$RECOVERY" "$lead" | grep -qx "$mark" && return 0
        sleep 0.1
    done
    fail "the recovery file never held $mark on lead $lead"
}

# Opens the correction at the first page of lead (from lead 1's first page) and clicks at column 500.
add_mark_on_lead() {
    local downs=() n
    for n in $(seq $(($1 - 1))); do downs+=(Down); done
    type_in_window r
    wait_for_color FF0000
    press_keys "${downs[@]}"
    sleep 0.5
    click_at 500 200 1      # 500 / 0.6 = 833.3 msec
}

# The second run on the sample: the recovery file is offered and restored, then saved.
restore_and_save() {
    start_on_sample
    sleep 0.5
    type_in_window y        # restore
    type_in_window s
    type_in_window y
    type_in_window x
    expect_exit 0 60
    [ ! -f "$RECOVERY" ] || fail "the recovery file is still there after the save"
}

start_on_sample
SAVED="$E2E_DRIVES/d/data/map/samplepr.csv"
RECOVERY="$SAVED.recovery"
type_in_window c
type_in_window y
type_in_window s
type_in_window y
for tries in $(seq 50); do [ -f "$SAVED" ] && break; sleep 0.1; done
[ -f "$SAVED" ] || fail "no peakR file was saved"
cp "$SAVED" "$E2E_WORK/calculated.csv"

add_mark_on_lead 12
wait_for_recovered_mark 12 833
kill -KILL "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null
PROGRAM_PID=""
cmp -s "$SAVED" "$E2E_WORK/calculated.csv" || fail "the killed run changed the saved file"

restore_and_save
for lead in $(seq 11); do
    diff <(lead_marks "$E2E_WORK/calculated.csv" "$lead") <(lead_marks "$SAVED" "$lead") >&2 ||
        fail "lead $lead's marks changed"
done
diff <( (lead_marks "$E2E_WORK/calculated.csv" 12; echo 833) | sort -n) <(lead_marks "$SAVED" 12) >&2 ||
    fail "lead 12 does not hold exactly the restored mark more"
cp "$SAVED" "$E2E_WORK/first.csv"

start_on_sample
type_in_window o        # the saved marks back
type_in_window y
add_mark_on_lead 11
wait_for_recovered_mark 11 833
kill -INT "$PROGRAM_PID"
expect_exit 1 10
grep -q "未保存のpeakRは$RECOVERY" "$E2E_WORK/program.stderr" ||
    fail "no line says where the marks are kept: $(cat "$E2E_WORK/program.stderr")"
cmp -s "$SAVED" "$E2E_WORK/first.csv" || fail "Ctrl+C changed the saved file"

restore_and_save
diff <( (lead_marks "$E2E_WORK/first.csv" 11; echo 833) | sort -n) <(lead_marks "$SAVED" 11) >&2 ||
    fail "lead 11 does not hold exactly the restored mark more"
diff <(lead_marks "$E2E_WORK/first.csv" 12) <(lead_marks "$SAVED" 12) >&2 || fail "lead 12's marks changed"
echo "PASS: a correction killed with SIGKILL or ended with Ctrl+C is offered back and saved exactly"

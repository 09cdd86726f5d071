#!/usr/bin/env bash
# A queue of three recordings in the real window: the sample, a file that
# cannot be read (its second line is short) and a smaller recording (3 leads,
# 3 seconds). The program is started with --queue on their folder, with no
# dialogue; the last text row of the chart says where the queue stands; "x"
# on the sample opens the third recording in the same window (the second is
# reported on the console and skipped), and "x" on that one ends the run with
# status 1, as a recording could not be read.
# Usage: queue_review.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
sample="${TRACEMARK_SAMPLE:-$E2E_SOURCE/examples/d/data/map/sample.txt}"
[ -f "$sample" ] || fail "the sample recording has not been built"
queue="$E2E_WORK/queue"
mkdir -p "$queue"
cp "$sample" "$queue/a_sample.txt"
printf '1 2\n3\n' >"$queue/b_unreadable.txt"
head -n 3000 "$sample" | cut -d ' ' -f 1-3 >"$queue/c_small.txt"

(cd "$E2E_WORK" && exec "$E2E_BINARY" --queue "$queue" \
    </dev/null >"$E2E_WORK/program.stdout" 2>"$E2E_WORK/program.stderr") &
PROGRAM_PID=$!

# Waits until the console has shown a line holding TEXT.
wait_for_console() {
    local tries
    for tries in $(seq 100); do
        grep -qF -- "$1" "$E2E_WORK/program.stdout" && return 0
        program_running || fail "the program ended before the console showed: $1"
        sleep 0.2
    done
    fail "the console never showed: $1"
}

# True when the chart window's last text row (canvas rows 464 to 479) shows white text.
last_row_has_text() {
    local shot="$E2E_WORK/row.ppm"
    window_screenshot "$shot"
    [ "$(convert "$shot" -crop "$((800 * SCALE))x$((16 * SCALE))+0+$((464 * SCALE))" +repage \
        -fill black +opaque '#FFFFFF' -format '%[fx:maxima.r]' info:)" != 0 ]
}

find_chart_window
first_window=$WINDOW
wait_for_color 0000F0
wait_for_console "3件中1件目: a_sample.txt"
last_row_has_text || fail "the queue's line is not on the chart's last text row"

type_in_window x
wait_for_console "3件中3件目: c_small.txt（xで終了）  読めずに飛ばした記録: 1件"
grep -qF "b_unreadable.txtの2行目の値は1個で" "$E2E_WORK/program.stdout" ||
    fail "the unreadable recording was not reported"
grep -qF "誘導点数           3、秒数           3" "$E2E_WORK/program.stdout" ||
    fail "the small recording's leads and seconds were not read off it"
find_chart_window
[ "$WINDOW" = "$first_window" ] || fail "the next recording opened a new window"
wait_for_color 0000F0
last_row_has_text || fail "the queue's line is not on the third recording's chart"

type_in_window x
expect_exit 1 30
echo "PASS: a queue of three recordings, one unreadable, reviewed in one window"

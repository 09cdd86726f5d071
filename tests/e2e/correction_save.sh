#!/usr/bin/env bash
# A typical run on the sample, as an operator works it in the real window:
# "c" fills the marks, "r" opens the correction on lead 1; a left click on the
# first mark removes it, a left click at column 500 (833.3 msec) adds one, right
# clicks page through all 12 leads, "y" saves and "x" ends. The saved file must
# be the calculated marks with exactly those two changes.
# Usage: correction_save.sh <tracemark binary> <source folder>

source "$(dirname "$0")/lib.sh"

e2e_begin "$1" "$2"
start_on_sample

# The marks the calculation gives, written by the batch command for comparison.
calculate_sample_marks

type_in_window c
type_in_window y
type_in_window r
wait_for_color FF0000   # the red marks of the first correction page

first_mark=$(sed -n 3p "$CALCULATED" | cut -c1-8 | tr -d ' .')
[ "$first_mark" -gt 0 ] && [ "$first_mark" -lt 1000 ] || fail "lead 1's first mark $first_mark is not on page 1"
click_at $((first_mark * 6 / 10)) 200 1   # within 40 msec of the mark: removes it
click_at 500 200 1                        # 500 / 0.6 = 833.3 msec: adds a mark
# Right presses far apart, so that no two of them make a double-click.
click_alternately 240 100 500 300 3
type_in_window y   # the save question after the last page of the last lead
type_in_window x
expect_exit 0 60

# Expected: lead 1 loses its first mark and gains 833, sorted, empty rows last;
# the table has one row more, empty on every other lead.
expected="$E2E_WORK/expected.csv"
awk -v removed="$first_mark" -v added=833 '
    function field(line, j) { return substr(line, 9 * (j - 1) + 1, 8) + 0 }
    NR == 1 { count = $1 + 0; next }
    {
        row = NR - 1
        for (j = 2; j <= 12; ++j) other[row, j] = field($0, j)
        v = field($0, 1)
        if (v != 0 && v != removed) lead1[++n] = v
    }
    END {
        lead1[++n] = added
        for (i = 1; i <= n; ++i) for (k = i + 1; k <= n; ++k)
            if (lead1[k] < lead1[i]) { t = lead1[i]; lead1[i] = lead1[k]; lead1[k] = t }
        printf "%3d\n", count + 1
        for (row = 1; row <= count + 1; ++row) {
            printf "%7d.,", (row <= n ? lead1[row] : 0)
            for (j = 2; j <= 12; ++j) printf "%7d.,", (row <= count ? other[row, j] : 0)
            printf "\n"
        }
    }' "$CALCULATED" >"$expected"

saved="$E2E_DRIVES/d/data/map/samplepr.csv"
[ -f "$saved" ] || fail "no peakR file was saved"
diff "$expected" "$saved" >&2 || fail "the saved marks differ from the expected ones"
echo "PASS: corrections made with the mouse are saved exactly"

# Shared steps of the end-to-end runs: the real program under Xvfb, driven as
# an operator would drive it, with the dialogue answers on its standard input.
#
# A script sources this file, calls e2e_begin with the program and the source
# folder, then uses the steps below. Xvfb, the program and the scratch folder
# are always cleaned up when the script exits.
#
#   e2e_begin BINARY SOURCE_DIR   start Xvfb (1600x1200, 24-bit) on a free display
#   start_program ANSWER...       run the program on a scratch copy of the example drives ($E2E_DRIVES)
#   find_chart_window             wait for the TRACEMARK window; sets WINDOW, SCALE, WINDOW_X/Y/WIDTH/HEIGHT
#   start_on_sample               start_program on the sample and wait for its chart
#   calculate_sample_marks        the marks "c" gives the sample, by the batch command: sets CALCULATED
#   load_file_with_moved_mark     CALCULATED with lead 5's mark of the beat at 3.7 s moved 60 msec later,
#                                 as the sample's peakR file to load: sets LOADED (and a copy, loaded.csv)
#   wait_for_color RRGGBB         wait until the screen shows a pixel of that colour
#   type_in_window TEXT           focus the window, type TEXT, press Return
#   click_at X Y [BUTTON]         click at a logical canvas pixel (button 1 left, 3 right)
#   click_alternately N X1 X2 Y B N clicks of button B at row Y, alternately at X1 and X2
#   press_keys KEY...             focus the window and press keys (xdotool names: End, Down, Tab, u, ctrl+z)
#   lead_marks FILE LEAD          the marks of one lead of a peakR file, ascending, one per line
#   screenshot FILE               the whole screen, 8 bits per sample
#   window_screenshot FILE        the chart window only
#   expect_exit STATUS [SECONDS]  wait for the program's end and check its exit status

set -uo pipefail

E2E_BINARY=""
E2E_SOURCE=""
E2E_WORK=""
E2E_DRIVES=""
XVFB_PID=""
PROGRAM_PID=""
WINDOW=""
SCALE=1

# The chart window's logical canvas, in pixels.
readonly CANVAS_WIDTH=800

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$E2E_WORK" ]; then
        for log in stdout stderr; do
            [ -s "$E2E_WORK/program.$log" ] || continue
            echo "--- program $log (last lines)" >&2
            tail -n 20 "$E2E_WORK/program.$log" >&2
        done
    fi
    exit 1
}

# Ends one process started here: politely, then for good after two seconds.
stop_process() {
    local pid=$1 tries
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for tries in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

e2e_cleanup() {
    [ -n "$PROGRAM_PID" ] && stop_process "$PROGRAM_PID"
    [ -n "$XVFB_PID" ] && stop_process "$XVFB_PID"
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
}

e2e_begin() {
    [ -x "$1" ] || fail "no program at $1"
    [ -d "$2" ] || fail "no source folder at $2"
    E2E_BINARY=$(realpath "$1")
    E2E_SOURCE=$(realpath "$2")
    for tool in Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
    done
    E2E_WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
    start_xvfb
}

# Xvfb picks a free display itself and writes its number once it accepts clients.
start_xvfb() {
    local display_file="$E2E_WORK/display"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$display_file" >"$E2E_WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local tries
    for tries in $(seq 100); do
        [ -s "$display_file" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
        sleep 0.1
    done
    [ -s "$display_file" ] || fail "Xvfb gave no display number"
    export DISPLAY=":$(head -n 1 "$display_file")"
}

# The program runs on a scratch copy of the example drives ($E2E_DRIVES), so
# the files it saves never land in the source tree.
start_program() {
    printf '%s\n' "$@" >"$E2E_WORK/answers"
    # The build writes a sample for the tests (TRACEMARK_SAMPLE); run by hand, the example drive's.
    local sample="${TRACEMARK_SAMPLE:-$E2E_SOURCE/examples/d/data/map/sample.txt}"
    [ -f "$sample" ] || fail "the sample recording has not been built"
    E2E_DRIVES="$E2E_WORK/drives"
    mkdir -p "$E2E_DRIVES/d/data/map"
    cp "$sample" "$E2E_DRIVES/d/data/map/sample.txt"
    (cd "$E2E_WORK" && TRACEMARK_DRIVES="$E2E_DRIVES" exec "$E2E_BINARY" \
        <"$E2E_WORK/answers" >"$E2E_WORK/program.stdout" 2>"$E2E_WORK/program.stderr") &
    PROGRAM_PID=$!
}

program_running() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

find_chart_window() {
    local tries
    for tries in $(seq 150); do
        program_running || fail "the program ended before its chart window appeared"
        WINDOW=$(xdotool search --onlyvisible --name TRACEMARK 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] && break
        sleep 0.2
    done
    [ -n "$WINDOW" ] || fail "no TRACEMARK window within 30 seconds"
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    WINDOW_X=$X WINDOW_Y=$Y WINDOW_WIDTH=$WIDTH WINDOW_HEIGHT=$HEIGHT
    SCALE=$((WINDOW_WIDTH / CANVAS_WIDTH))
    [ "$SCALE" -ge 1 ] || fail "the chart window is narrower than its canvas: $WINDOW_WIDTH"
}

screenshot() {
    import -display "$DISPLAY" -window root -depth 8 "$1" || fail "no screenshot"
}

window_screenshot() {
    import -display "$DISPLAY" -window root -depth 8 \
        -crop "${WINDOW_WIDTH}x${WINDOW_HEIGHT}+${WINDOW_X}+${WINDOW_Y}" +repage "$1" || fail "no screenshot"
}

# True when the screen holds at least one pixel of exactly that colour.
screen_shows_color() {
    local shot="$E2E_WORK/poll.ppm"
    screenshot "$shot"
    [ "$(convert "$shot" -fill black +opaque "#$1" -fill white -opaque "#$1" -format '%[fx:maxima.r]' info:)" != 0 ]
}

wait_for_color() {
    local tries
    for tries in $(seq 100); do
        program_running || fail "the program ended while the screen was awaited to show #$1"
        screen_shows_color "$1" && return 0
        sleep 0.3
    done
    fail "the screen never showed a pixel of colour #$1"
}

type_in_window() {
    xdotool windowfocus --sync "$WINDOW" || fail "cannot focus the chart window"
    xdotool type --delay 40 "$1"
    xdotool key Return
}

click_at() {
    local x=$(($1 * SCALE + SCALE / 2)) y=$(($2 * SCALE + SCALE / 2))
    xdotool mousemove --window "$WINDOW" "$x" "$y" click "${3:-1}"
}

# COUNT clicks of BUTTON at row Y, alternately at columns X1 and X2, in one
# xdotool run: two spots far apart never pair into a double-click.
click_alternately() {
    local count=$1 x1=$(($2 * SCALE + SCALE / 2)) x2=$(($3 * SCALE + SCALE / 2)) y=$(($4 * SCALE + SCALE / 2))
    local button=$5 steps=() n
    for n in $(seq "$count"); do
        if [ $((n % 2)) -eq 0 ]; then steps+=(mousemove --window "$WINDOW" "$x1" "$y" click --delay 0 "$button")
        else steps+=(mousemove --window "$WINDOW" "$x2" "$y" click --delay 0 "$button"); fi
    done
    xdotool "${steps[@]}"
}

start_on_sample() {
    start_program y y sample 12 10
    find_chart_window
    wait_for_color 0000F0
}

calculate_sample_marks() {
    local batch
    batch="$(dirname "$E2E_BINARY")/tracemark-batch"
    [ -x "$batch" ] || fail "no batch command beside the program"
    "$batch" --leads 12 --seconds 10 --out-dir "$E2E_WORK" "$E2E_DRIVES/d/data/map/sample.txt" ||
        fail "the batch command failed"
    CALCULATED="$E2E_WORK/samplepr.csv"
}

load_file_with_moved_mark() {
    LOADED="$E2E_DRIVES/d/data/map/samplepr.csv"
    grep -q '^   3713\.,   3717\.,   3720\.,   3739\.,   3728\.,' "$CALCULATED" ||
        fail "the sample's marks are not the expected ones"
    sed 's/^\(   3713\.,   3717\.,   3720\.,   3739\.,\)   3728\.,/\1   3788.,/' "$CALCULATED" >"$LOADED"
    cp "$LOADED" "$E2E_WORK/loaded.csv"
}

press_keys() {
    xdotool windowfocus --sync "$WINDOW" || fail "cannot focus the chart window"
    xdotool key --delay 60 "$@"
}

lead_marks() {
    awk -v j="$2" 'NR > 1 { v = substr($0, 9 * (j - 1) + 1, 8) + 0; if (v != 0) print v }' "$1" | sort -n
}

expect_exit() {
    local expected=$1 seconds=${2:-30} tries
    for tries in $(seq $((seconds * 10))); do
        program_running || break
        sleep 0.1
    done
    program_running && fail "the program was still running after $seconds seconds"
    local status=0
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=""
    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

# Run directly (ctest does so, as it runs every script here), the file checks the
# harness itself, so that a broken Xvfb or ImageMagick shows up as such and not
# as a fault of the program: a display starts, a screenshot of it is taken, and
# it is the expected black 1600x1200 screen.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    e2e_begin "$1" "$2"
    screenshot "$E2E_WORK/screen.ppm"
    size=$(identify -format '%wx%h' "$E2E_WORK/screen.ppm")
    [ "$size" = 1600x1200 ] || fail "the screenshot is $size, not 1600x1200"
    screen_shows_color 000000 || fail "the empty screen is not black"
    echo "PASS: Xvfb on $DISPLAY, screenshots of 1600x1200"
fi

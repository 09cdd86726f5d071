#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR (or those named) for SECONDS, at most
# FUZZ_JOBS (default 3) at once, one core each.
# Each target starts from its seed corpus in tests/fuzz/corpus/ and keeps
# what it finds in BUILD_DIR/corpus/; a failing input is saved in
# BUILD_DIR/artifacts/ and makes the run fail. Prints the executions per target.
#
#   tools/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail

build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=(answers wave_reader peak_file export_reader correction wfdb_import edf_header resample scp_reader
    annotations wfdb_segments edf_import shown_text edit_replay standard_export)
[ $# -gt 0 ] && targets=("$@")
jobs=${FUZZ_JOBS:-3}

mkdir -p "$build/artifacts"
declare -A pid_of
running=()
for target in "${targets[@]}"; do
    # The machine is shared: a new target starts only when one of the last ones ended.
    while [ "${#running[@]}" -ge "$jobs" ]; do
        wait -n
        still=()
        for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
        running=("${still[@]}")
    done
    mkdir -p "$build/corpus/$target"
    "$build/fuzz_$target" "$build/corpus/$target" "$source_dir/tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" >"$build/fuzz_$target.log" 2>&1 &
    pid_of[$target]=$!
    running+=($!)
done

status=0
for target in "${targets[@]}"; do
    wait "${pid_of[$target]}"
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz_$target.log" | grep -o '[0-9]*$')
    if [ "$rc" -eq 0 ]; then
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, clean"
    else
        echo "fuzz $target: FAILED (see $build/fuzz_$target.log and $build/artifacts/)"
        grep -E 'ERROR|broken promise|runtime error|SUMMARY' "$build/fuzz_$target.log" | head -5
        status=1
    fi
done
exit $status

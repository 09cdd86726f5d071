#!/usr/bin/env bash
# Makes the README's picture of the overview with groups of activation
# sequence with the programs themselves: bench/groups_quality.py writes a
# recording with three planted sequences (12 leads, 30 seconds),
# tracemark-batch marks it, tracemark-export draws its peakR file as a PNG and
# writes its tables of the activation beside it.
# Usage: tools/overview_groups.sh [build folder] [output PNG]
#        (defaults: build and docs/overview_groups.png in the source folder)
set -euo pipefail

source_dir=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$source_dir/build}")
output=${2:-$source_dir/docs/overview_groups.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/bench/groups_quality.py" --write-example "$work"
"$build/tracemark-batch" --ratio auto --out-dir "$work" "$work/planted.txt" >/dev/null
"$build/tracemark-export" --png "$output" --groups "$work/groups.csv" --recording "$work/planted.txt" \
    "$work/plantedpr.csv"
cat "$work/groups.csv"
echo "Saved the overview of the planted recording to $output"

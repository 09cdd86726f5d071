#!/usr/bin/env bash
# Makes the README's picture of the sample's activation overview with the
# programs themselves: tracemark-batch marks the bundled sample (12 leads,
# 10 seconds), tracemark-export draws its peakR file as a PNG.
# Usage: tools/overview.sh [build folder] [output PNG]
#        (defaults: build and docs/overview.png in the source folder)
set -euo pipefail

source_dir=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$source_dir/build}")
output=${2:-$source_dir/docs/overview.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tracemark-batch" --leads 12 --seconds 10 --out-dir "$work" "$source_dir/examples/d/data/map/sample.txt"
"$build/tracemark-export" --png "$output" "$work/samplepr.csv"
echo "Saved the overview of the sample to $output"

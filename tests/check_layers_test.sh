#!/usr/bin/env bash
# The layer check's own test: tools/check-layers.sh run on small trees of
# planted files, one case a line, must refuse every include that points up the
# layer order and let every one that points down through.
# Usage: check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:-$(dirname "$0")/..}
check=$source_dir/tools/check-layers.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file that includes | the include | refused (1) or let through (0)
cases=(
  'peaks/planted.h|#include "review/correction.h"|1'
  'peaks/planted.cpp|#include <review/overview.h>|1'
  'review/planted.cpp|#include "peaks/doubtful.h"|0'
  'results/planted.cpp|#include "review/overview.h"|0'
  'review/planted.h|#include "results/peak_file.h"|1'
  'control/planted.cpp|#include "review/correction.h"|0'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file include refused <<<"$entry"
  tree=$work/tree
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  (cd "$tree" && mkdir -p platform answers regression recording chart peaks review results control)
  printf '%s\n' "$include" >"$tree/$file"
  if bash "$check" "$tree" >"$work/out" 2>&1; then got=0; else got=1; fi
  if [ "$got" != "$refused" ]; then
    echo "check_layers_test: $file with '$include': expected $([ "$refused" = 1 ] && echo refused || echo let through)," \
      "got the check's:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  elif [ "$refused" = 1 ] && ! grep -q "^check-layers: $file:1:" "$work/out"; then
    echo "check_layers_test: $file with '$include' refused without naming the line:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
done

((failures == 0)) || { echo "check_layers_test: $failures of ${#cases[@]} case(s) failed" >&2; exit 1; }
echo "check_layers_test: ${#cases[@]} cases as expected"

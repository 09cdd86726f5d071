#!/usr/bin/env bash
# Fails when a C++ source file differs from the repository's .clang-format.
# Usage: check-format.sh [clang-format] [source folder]
# To reformat: clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
clang_format=${1:-clang-format}
cd "${2:-$(dirname "$0")/..}"
mapfile -t files < <(find platform regression recording chart peaks review results control tests bench tools \
    -name '*.cpp' -o -name '*.h' | sort)
if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above differ from .clang-format" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files keep the format"

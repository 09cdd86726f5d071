#!/usr/bin/env bash
# Refuses a call that points upwards: no library of the layer order may need a
# symbol that only a library above it defines.
# Usage: check-links.sh LIBRARY... (the layers' archives, lowest first)
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check-links.sh LIBRARY..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
libraries=("$@")
for ((at = 0; at < ${#libraries[@]}; ++at)); do
  nm --defined-only --extern-only "${libraries[at]}" 2>/dev/null | awk 'NF == 3 && $2 ~ /[TDBR]/ {print $3}' |
    sort -u >"$work/defined.$at"
  nm --undefined-only "${libraries[at]}" 2>/dev/null | awk '$1 == "U" {print $2}' | sort -u >"$work/needed.$at"
done

failures=0
for ((at = 0; at < ${#libraries[@]}; ++at)); do
  for ((above = at + 1; above < ${#libraries[@]}; ++above)); do
    while IFS= read -r symbol; do
      echo "check-links: $(basename "${libraries[at]}") needs $(echo "$symbol" | c++filt)" \
        "from $(basename "${libraries[above]}") above it" >&2
      failures=$((failures + 1))
    done < <(comm -12 "$work/needed.$at" "$work/defined.$above")
  done
done
((failures == 0)) || { echo "check-links: $failures call(s) against the layer order" >&2; exit 1; }
echo "check-links: every library needs only the libraries below it"

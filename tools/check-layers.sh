#!/usr/bin/env bash
# Refuses an include that points upwards: every folder of the program, its
# subfolders with it, may include only itself and the folders below it, in
# this order (lowest first). The same order links the libraries (CMakeLists.txt).
# Both forms count, #include "layer/..." and #include <layer/...>. A part that
# is a library of its own, linked only into tracemark-import and its tests,
# sits on its folder's layer, and the rest of the program may not include it:
# the readers (recording/import/) and the import command (control/import_command,
# control/value_text).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(platform answers regression recording chart peaks review results control)
# Parts built as libraries of their own (the includes they hold, as a pattern),
# and the files that may include them (a pattern of paths).
own_import_command='control/(import_command|value_text|tracemark_import)\.(h|cpp)$'
own_libraries=(
  "recording/import/|^(recording/import/|$own_import_command)"
  "control/(import_command|value_text)\.h|^$own_import_command"
)

failures=0
refuse() {
  echo "check-layers: $1" >&2
  failures=$((failures + 1))
}

# The sources of a folder and of all its subfolders.
sources_of() { find "$1" -type f \( -name '*.h' -o -name '*.cpp' \) | sort; }

# The includes in the given files of paths that start with prefix (a pattern), either form.
includes_of() {
  local prefix=$1
  shift
  [ $# -gt 0 ] || return 0
  grep -Hn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$prefix" "$@" || true
}

for ((at = 0; at < ${#layers[@]}; ++at)); do
  folder=${layers[at]}
  mapfile -t files < <(sources_of "$folder")
  for ((above = at + 1; above < ${#layers[@]}; ++above)); do
    upper=${layers[above]}
    while IFS= read -r hit; do
      [ -n "$hit" ] && refuse "$hit: $folder/ is below $upper/"
    done < <(includes_of "$upper/" "${files[@]}")
  done
done

for entry in "${own_libraries[@]}"; do
  library=${entry%%|^*}
  users=^${entry#*|^}
  mapfile -t files < <(for layer in "${layers[@]}"; do sources_of "$layer"; done | grep -Ev "$users")
  while IFS= read -r hit; do
    [ -n "$hit" ] && refuse "$hit: ${library//\\/} is a library of its own, linked only into its program"
  done < <(includes_of "$library" "${files[@]}")
done

# Every folder of sources, subfolders included, must have its place in the order.
# Build folders (those CMake configured, whatever their names) hold none of ours.
while IFS= read -r dir; do
  top=${dir%%/*}
  case " ${layers[*]} tests bench tools examples docs " in *" $top "*) continue ;; esac
  [ -f "$top/CMakeCache.txt" ] && continue
  refuse "$dir/ holds sources but has no place in the layer order"
done < <(find . -mindepth 1 -path ./.git -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%h\n' |
  sed 's|^\./||' | sort -u)

if ((failures > 0)); then
  echo "check-layers: $failures include(s) or folder(s) against the layer order" >&2
  exit 1
fi
echo "check-layers: every include points down the layer order: ${layers[*]}"

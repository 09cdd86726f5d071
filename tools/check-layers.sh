#!/usr/bin/env bash
# Refuses an include that points upwards: every folder of the program may
# include only itself and the folders below it, in this order (lowest first).
# The same order links the libraries (CMakeLists.txt).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(platform regression recording chart peaks results control)

failures=0
for ((at = 0; at < ${#layers[@]}; ++at)); do
  folder=${layers[at]}
  for ((above = at + 1; above < ${#layers[@]}; ++above)); do
    upper=${layers[above]}
    while IFS= read -r hit; do
      echo "check-layers: $hit: $folder/ is below $upper/" >&2
      failures=$((failures + 1))
    done < <(grep -Hn "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$upper/" "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
  done
done

# Every folder of sources must have its place in the order.
for dir in */; do
  dir=${dir%/}
  case " ${layers[*]} tests bench tools examples docs build build-asan " in *" $dir "*) continue ;; esac
  if compgen -G "$dir/*.cpp" >/dev/null || compgen -G "$dir/*.h" >/dev/null; then
    echo "check-layers: $dir/ holds sources but has no place in the layer order" >&2
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "check-layers: $failures include(s) against the layer order" >&2
  exit 1
fi
echo "check-layers: every include points down the layer order: ${layers[*]}"

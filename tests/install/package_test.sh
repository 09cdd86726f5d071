#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and what it depends on.
#
#   package_test.sh BUILD_DIR "PROGRAM;PROGRAM..."
set -uo pipefail

build=$1
IFS=';' read -r -a programs <<< "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/tracemark_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single tracemark_*.deb" >&2; exit 1; }
deb=${debs[0]}

dpkg-deb --contents "$deb" | awk '{print $NF}' > "$work/contents"
expected=(
    ./usr/share/applications/tracemark.desktop
    ./usr/share/doc/tracemark/copyright
    ./usr/share/doc/tracemark/examples/d/data/map/sample.txt
    ./usr/share/doc/tracemark/examples/d/data/map/irregular.txt
)
for program in "${programs[@]}"; do
    expected+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# The libraries come from the binaries, the font is added by hand.
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libsdl2 libsdl2-ttf libfontconfig1 libstdc++6 fonts-ipafont-gothic; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

exit $failed

#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what landed there:
# exactly the expected files, manual pages that render without warnings, a
# valid desktop entry, and installed programs that run on the installed sample.
#
#   install_test.sh BUILD_DIR SOURCE_DIR "PROGRAM;PROGRAM..."
set -uo pipefail

build=$1 source=$2
IFS=';' read -r -a programs <<< "$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# ------------------------------------------------------------ the file list
{
    for program in "${programs[@]}"; do echo "bin/$program"; done
    for page in "$source"/docs/man/*.1; do echo "share/man/man1/$(basename "$page").gz"; done
    cat <<'LIST'
lib/tracemark/tracemark-glyphs.so
share/applications/tracemark.desktop
share/icons/hicolor/scalable/apps/tracemark.svg
share/icons/hicolor/48x48/apps/tracemark.png
share/doc/tracemark/README.md
share/doc/tracemark/docs/beat.png
share/doc/tracemark/docs/chart.png
share/doc/tracemark/docs/overview.png
share/doc/tracemark/docs/overview_groups.png
share/doc/tracemark/docs/overview_by_group.png
share/doc/tracemark/copyright
share/doc/tracemark/changelog.gz
share/doc/tracemark/examples/d/data/map/sample.txt
share/doc/tracemark/examples/d/data/map/irregular.txt
LIST
} | sort > "$work/expected"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort > "$work/actual"
diff -u "$work/expected" "$work/actual" >&2 || fail "the installed files differ from the expected list (- expected, + installed)"

# Every picture the README links is installed beside it.
for picture in $(grep -o 'docs/[A-Za-z0-9_.-]*\.png' "$source/README.md" | sort -u); do
    [ -f "$prefix/share/doc/tracemark/$picture" ] || fail "the README shows $picture, which is not installed"
done

# Every program has its page, and every page its program.
for program in "${programs[@]}"; do
    [ -f "$source/docs/man/$program.1" ] || fail "$program has no manual page docs/man/$program.1"
done
for page in "$source"/docs/man/*.1; do
    name=$(basename "$page" .1)
    [[ " ${programs[*]} " == *" $name "* ]] || fail "docs/man/$name.1 describes no program of this build"
done

# ------------------------------------------------------------ the pages and the entry
for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings:"$'\n'"$warnings"
done
entry=$prefix/share/applications/tracemark.desktop
desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects the entry"
grep -qx 'Terminal=true' "$entry" || fail "the entry does not start the program in a terminal"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$exec_program" ] || fail "the entry starts '$exec_program', which is not installed"

# ------------------------------------------------------------ the installed programs run
if [ -x "$prefix/bin/tracemark-batch" ]; then
    "$prefix/bin/tracemark-batch" --help > /dev/null || fail "installed tracemark-batch --help"
    "$prefix/bin/tracemark-batch" --leads 12 --seconds 10 --out-dir "$work" \
        "$prefix/share/doc/tracemark/examples/d/data/map/sample.txt" \
        || fail "installed tracemark-batch cannot mark the installed sample"
    rows=$(head -n 1 "$work/samplepr.csv" 2>/dev/null | tr -d ' ')
    [ "${rows:-0}" -gt 0 ] 2>/dev/null || fail "the sample's peakR file holds no rows (first line '${rows:-}')"
fi

exit $failed

# `cmake --install` into a temporary prefix puts the executable, the desktop entry, the MIME package and
# the icon where the desktop looks for them, and they name one another consistently.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/trellwick-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || fail "cmake --install failed: $(cat "$prefix/install.log")"

desktop=$prefix/share/applications/trellwick.desktop
mime=$prefix/share/mime/packages/trellwick-vmx.xml
icon=$prefix/share/icons/hicolor/scalable/apps/trellwick.svg
[[ -x $prefix/bin/trellwick ]] || fail "no executable bin/trellwick"
for file in "$desktop" "$mime" "$icon"; do [[ -s $file ]] || fail "missing ${file#"$prefix"/}"; done

entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(entry Exec)" == "trellwick %F" ]] || fail "Exec is '$(entry Exec)'"
[[ "$(entry Icon)" == "trellwick" ]] || fail "Icon is '$(entry Icon)', not the installed icon's name"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime")
[[ -n "$type" ]] || fail "the MIME package declares no type"
[[ "$(entry MimeType)" == "$type;" ]] || fail "MimeType is '$(entry MimeType)', the package declares '$type'"
grep -q '<glob pattern="\*\.vmx"/>' "$mime" || fail "the MIME package has no *.vmx glob"
grep -q "\"mimeTypes\": \[\"$type\"\]" "$source_dir/resources/Application.json" ||
  fail "the application description does not declare $type"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$icon" || fail "the icon is not an SVG"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$mime" "$icon" || fail "the MIME package or the icon is not well-formed XML"
fi
# Installing into a prefix brings its MIME database up to date: *.vmx now means our type there.
if command -v update-mime-database >/dev/null; then
  grep -qx "[0-9]*:$type:\*\.vmx" "$prefix/share/mime/globs2" || fail "the prefix's MIME database has no *.vmx"
fi
echo "PASS"

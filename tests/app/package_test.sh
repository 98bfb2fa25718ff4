# The Debian package, built by scripts/build-deb as a user builds it: its files (the program, the
# desktop entry, the MIME type, the icons, the manual page and the metainfo, nothing under /usr/local),
# its control fields, lintian's errors, and the unpacked program's --version. It installs nothing: where
# the tools that build and check a package are missing, it says so and ends with status SKIP_STATUS,
# which CTest reports as skipped.
# Usage: package_test.sh SOURCE_DIR SKIP_STATUS
set -euo pipefail
source_dir=$(realpath "$1")
skip_status=$2
missing=()
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool%%:*} (${tool#*:})")
done
if ((${#missing[@]})); then
  echo "SKIPPED: the package is not built: this machine lacks ${missing[*]}"
  exit "$skip_status"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/trellwick-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$source_dir/scripts/build-deb" --no-install "$work/out" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  fail "scripts/build-deb failed"
}
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb="$work/out/trellwick_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb") in $(ls "$work/out")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
files=(/usr/bin/trellwick /usr/share/applications/org.trellwick.Trellwick.desktop /usr/share/mime/packages/trellwick-vmx.xml
  /usr/share/icons/hicolor/scalable/apps/trellwick.svg /usr/share/man/man1/trellwick.1.gz
  /usr/share/metainfo/org.trellwick.Trellwick.metainfo.xml /usr/share/doc/trellwick/copyright)
# A PNG icon for each size that resources/icons/ holds.
for folder in "$source_dir"/resources/icons/*/; do
  files+=("/usr/share/icons/hicolor/$(basename "$folder")/apps/trellwick.png")
done
for file in "${files[@]}"; do
  grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
if grep -q '^/usr/local' <<<"$contents"; then fail "the package installs under /usr/local"; fi
# The databases are brought up to date by dpkg's triggers, not by files of the package.
if grep -qE '^/usr/share/(mime/(mime\.cache|text)|applications/mimeinfo\.cache)' <<<"$contents"; then
  fail "the package holds a generated MIME or desktop database"
fi

[[ "$(dpkg-deb -f "$deb" Package)" == trellwick ]] || fail "Package is $(dpkg-deb -f "$deb" Package)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libicu72 qt6-qpa-plugins; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:' || true)
[[ -z "$errors" ]] || fail "lintian reports errors:
$errors"

dpkg-deb -x "$deb" "$work/root"
shown=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/trellwick" --version)
[[ "$shown" == "Trellwick $version" ]] || fail "the unpacked program says '$shown'"
echo "PASS"

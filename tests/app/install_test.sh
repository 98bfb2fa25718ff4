# `cmake --install` into a temporary prefix puts the executable, the desktop entry, the MIME package,
# the icons and the AppStream description where the desktop looks for them, the validators of the
# desktop entry and of AppStream accept them, and they name one another consistently.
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

desktop=$prefix/share/applications/org.trellwick.Trellwick.desktop
mime=$prefix/share/mime/packages/trellwick-vmx.xml
icon=$prefix/share/icons/hicolor/scalable/apps/trellwick.svg
metainfo=$prefix/share/metainfo/org.trellwick.Trellwick.metainfo.xml
description=$build/resources/Application.json  # as compiled into the program
[[ -x $prefix/bin/trellwick ]] || fail "no executable bin/trellwick"
for file in "$desktop" "$mime" "$icon" "$metainfo"; do [[ -s $file ]] || fail "missing ${file#"$prefix"/}"; done

# The icon's sizes are the folders of resources/icons/ (scripts/draw-icons draws into them). Exactly
# those are installed, a PNG in the folder of each size, whose header gives that width and height.
drawn=$(cd "$source_dir/resources/icons" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
[[ -n "$drawn" ]] || fail "resources/icons/ holds no icon"
installed=$(cd "$prefix/share/icons/hicolor" && find . -mindepth 1 -maxdepth 1 -type d -name '*x*' -printf '%f\n' | sort)
[[ "$installed" == "$drawn" ]] || fail "the installed sizes are $(echo $installed), those drawn $(echo $drawn)"
while read -r size; do
  png=$prefix/share/icons/hicolor/$size/apps/trellwick.png
  [[ -s $png ]] || fail "missing ${png#"$prefix"/}"
  read -r signature width height < <(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)  # the signature, then IHDR: length, type, width, height
print(data[:8].hex(), *struct.unpack(">II", data[16:24]))' "$png")
  [[ $signature == 89504e470d0a1a0a ]] || fail "${png#"$prefix"/} is not a PNG file"
  [[ "${width}x$height" == "$size" ]] || fail "${png#"$prefix"/} is ${width}x$height"
done <<<"$drawn"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(entry Exec)" == "trellwick %F" ]] || fail "Exec is '$(entry Exec)'"
[[ "$(entry Icon)" == "trellwick" ]] || fail "Icon is '$(entry Icon)', not the installed icon's name"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime")
[[ -n "$type" ]] || fail "the MIME package declares no type"
[[ "$(entry MimeType)" == "$type;" ]] || fail "MimeType is '$(entry MimeType)', the package declares '$type'"
grep -q '<glob pattern="\*\.vmx"/>' "$mime" || fail "the MIME package has no *.vmx glob"
grep -q "\"mimeTypes\": \[\"$type\"\]" "$description" ||
  fail "the application description does not declare $type"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$icon" || fail "the icon is not an SVG"

# The AppStream description names the desktop entry, the MIME type, the license and the version
# that the program itself gives.
tag() { sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$metainfo"; }
# One application id: the AppStream id, the desktop entry it launches, and the entry the program
# names for its windows (and takes on the session bus).
id=org.trellwick.Trellwick
[[ "$(tag id)" == "$id" ]] || fail "the AppStream id is '$(tag id)', not $id"
[[ "$(tag launchable)" == "$id.desktop" ]] || fail "the description launches '$(tag launchable)'"
grep -q "\"desktopEntry\": \"$id\"" "$description" || fail "the application description does not name the entry $id"
[[ "$(tag mediatype)" == "$type" ]] || fail "the description provides '$(tag mediatype)', not $type"
[[ "$(tag project_license)" == MIT && "$(head -n 1 "$source_dir/LICENSE")" == "MIT License" ]] ||
  fail "the description's license '$(tag project_license)' is not that of LICENSE"
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[[ "$("$prefix/bin/trellwick" --version)" == "Trellwick $release" ]] ||
  fail "the latest release is $release, the program says '$("$prefix/bin/trellwick" --version)'"
# Its date is the release's, that of debian/changelog's newest entry, as the entry writes it.
released=$(sed -n 's|.*<release version="[^"]*" date="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
changelog_date=$(python3 -c '
import email.utils, re, sys
trailer = next(line for line in open(sys.argv[1]) if line.startswith(" -- "))
year, month, day = email.utils.parsedate_tz(trailer.split(">", 1)[1].strip())[:3]
print(f"{year:04}-{month:02}-{day:02}")' "$source_dir/debian/changelog")
[[ "$released" == "$changelog_date" ]] ||
  fail "the description's release is dated '$released', debian/changelog's newest entry $changelog_date"
# The panels name .vmx files as the MIME package does, also where its type is not installed.
comment=$(sed -n 's|.*<comment>\([^<]*\)</comment>.*|\1|p' "$mime")
grep -q "\"name\": \"$comment\"" "$description" ||
  fail "the application description's document type is not named '$comment' as the MIME package names it"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (desktop-file-utils)"
# The validators say nothing at all, hints included, but for one pedantic hint: AppStream discourages
# capital letters in an id, and the application id keeps the capital of the reverse-DNS form that
# desktop entries and bus names use (org.trellwick.Trellwick), one id for all of them.
desktop-file-validate "$desktop" >"$prefix/desktop.log" 2>&1 || fail "desktop-file-validate rejects the desktop entry: $(cat "$prefix/desktop.log")"
[[ ! -s "$prefix/desktop.log" ]] || fail "desktop-file-validate reports: $(cat "$prefix/desktop.log")"
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (appstream)"
appstreamcli validate --pedantic --no-net "$metainfo" >"$prefix/appstream.log" 2>&1 ||
  fail "appstreamcli rejects the description: $(cat "$prefix/appstream.log")"
reported=$(grep -E '^[EWIP]: ' "$prefix/appstream.log" | grep -vx "P: $id:[0-9]*: cid-contains-uppercase-letter $id" || true)
[[ -z "$reported" ]] || fail "appstreamcli validate --pedantic reports: $reported"
appstreamcli validate-tree --no-net "$prefix" >"$prefix/appstream.log" 2>&1 ||
  fail "appstreamcli rejects the installed tree: $(cat "$prefix/appstream.log")"
if command -v xmllint >/dev/null; then
  xmllint --noout "$mime" "$icon" "$metainfo" || fail "the MIME package, the icon or the description is not well-formed XML"
fi
# Installing into a prefix brings its MIME database up to date: *.vmx now means our type there.
if command -v update-mime-database >/dev/null; then
  grep -qx "[0-9]*:$type:\*\.vmx" "$prefix/share/mime/globs2" || fail "the prefix's MIME database has no *.vmx"
fi
echo "PASS"

# The Debian package's sources agree with the build. debian/changelog keeps the version as a literal,
# since dpkg reads it there: its newest entry is the version of CMakeLists.txt. debian/control's
# Build-Depends and the group "Building the program" of scripts/debian-packages.txt name the same
# packages: "the same" compares names alone, without versions, and leaves out debhelper-compat, the
# debhelper level, whose package the list names among the packaging tools. The rest of the list
# (tests, checks, running) is no build dependency of the package.
# Usage: debian_sources.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

changelog=$(sed -n '1s/^trellwick (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
[[ "$changelog" == "$version" ]] ||
  fail "the newest entry of debian/changelog is version '$changelog', CMakeLists.txt's project is $version"

# The field and its continuation lines, one entry a line, each without its version and architectures.
build_depends=$(awk '
  /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
  on && /^[ \t]/ { print; next }
  on { exit }' "$source_dir/debian/control" | tr ',' '\n' |
  sed -E 's/\([^)]*\)//g; s/\[[^]]*\]//g; s/^[[:space:]]+//; s/[[:space:]]+$//' | grep -v -e '^$' -e '^debhelper-compat$' | sort)
[[ -n "$build_depends" ]] || fail "debian/control has no Build-Depends"
list=$source_dir/scripts/debian-packages.txt
building=$(awk '/^# Building the program/ { on = 1; next } on && /^$/ { exit } on && !/^#/ { print }' "$list" | sort)
[[ -n "$building" ]] || fail "scripts/debian-packages.txt has no group '# Building the program'"

only_control=$(comm -23 <(echo "$build_depends") <(echo "$building"))
only_list=$(comm -13 <(echo "$build_depends") <(echo "$building"))
[[ -z "$only_control$only_list" ]] || fail "debian/control's Build-Depends and the list's build group differ:
  only in Build-Depends: $(echo $only_control)
  only in the list: $(echo $only_list)"
grep -qx debhelper "$list" || fail "debian/control depends on debhelper-compat, and the list lacks debhelper"
echo "PASS"

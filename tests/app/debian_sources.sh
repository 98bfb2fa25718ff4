# The Debian package's sources agree with the build. debian/changelog keeps the version as a literal,
# since dpkg reads it there: its newest entry is the version of CMakeLists.txt.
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

echo "PASS"

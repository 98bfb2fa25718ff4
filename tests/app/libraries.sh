# The executable makes only the forms compiled into it: Qt's form loader, and the OpenGL modules that
# the loader brings, are not among the shared libraries that every start loads.
# Usage: libraries.sh TRELLWICK_EXECUTABLE
set -euo pipefail
libraries=$(ldd "$1")
if grep -E 'libQt6(UiTools|OpenGL)' <<<"$libraries"; then
  echo "FAIL: the executable loads the form loader or Qt's OpenGL modules (above)" >&2
  exit 1
fi
echo "PASS"

# The executable's answers that need no window, given without a display as over a plain SSH session:
# --help and --version on standard output with status 0 (1, and why, when it cannot be written), an
# unknown option on standard error with status 2, and files to open stopped by the missing display in
# one line with status 1, not Qt's abort; a display that is named but cannot be reached gets that same
# line, while what Qt says as it starts on a display it reaches still shows.
# Usage: command_line.sh TRELLWICK_EXECUTABLE VERSION
set -euo pipefail
editor=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/trellwick-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run_with [NAME=VALUE]... -- ARGUMENTS...: runs the editor without a display but for the variables
# given, for at most $seconds seconds (status 124 when it was still running then); sets status, out
# and err.
seconds=20
run_with() {
  local variables=()
  while [[ "$1" != "--" ]]; do
    variables+=("$1")
    shift
  done
  shift
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${variables[@]}" timeout "$seconds" "$editor" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# run ARGUMENTS...: runs the editor without a display.
run() { run_with -- "$@"; }

# An X display number that no server listens on, by a socket file or an abstract one.
unused_display() {
  local number=58
  while [[ -e /tmp/.X11-unix/X$number ]] || grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null; do
    number=$((number + 1))
  done
  echo ":$number"
}

run --help
[[ $status == 0 ]] || fail "--help ended with status $status"
[[ "$out" == "Usage: trellwick [OPTION]... [--] [FILE]..."* ]] || fail "--help printed: $out"
[[ -z "$err" ]] || fail "--help wrote to standard error: $err"
run -h
[[ $status == 0 && "$out" == "Usage: trellwick "* ]] || fail "-h ended with status $status: $out"

run --version
[[ $status == 0 ]] || fail "--version ended with status $status"
[[ "$out" == "Trellwick $version" ]] || fail "--version printed '$out', not 'Trellwick $version'"
[[ -z "$err" ]] || fail "--version wrote to standard error: $err"

# Standard output that refuses the answer: status 1, and why on standard error, as far as it can be
# written.
for option in --help --version; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$editor" "$option" >/dev/full 2>"$work/err" || status=$?
  [[ $status == 1 ]] || fail "$option to /dev/full ended with status $status, not 1"
  [[ "$(cat "$work/err")" == "trellwick: cannot write the output: No space left on device" ]] ||
    fail "$option to /dev/full wrote: $(cat "$work/err")"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$editor" "$option" >/dev/full 2>/dev/full || status=$?
  [[ $status == 1 ]] || fail "$option to /dev/full, errors too, ended with status $status, not 1"
done

for option in -x --frobnicate; do
  run "$option" file.vmx
  [[ $status == 2 ]] || fail "$option ended with status $status, not 2"
  [[ -z "$out" ]] || fail "$option wrote to standard output: $out"
  [[ "$err" == "trellwick: unknown option '$option'"$'\n'"Try 'trellwick --help'." ]] ||
    fail "$option wrote: $err"
done

# One of Qt's options without its value is refused like an unknown one.
run file.vmx -style
[[ $status == 2 && -z "$out" ]] || fail "-style without a value ended with status $status: $out"
[[ "$err" == "trellwick: option '-style' needs a value"$'\n'"Try 'trellwick --help'." ]] ||
  fail "-style without a value wrote: $err"

# After "--", "--help" is a file to open: it needs a display like any other. So does a start with Qt's
# options, which are not refused.
for arguments in "file.vmx" "-- --help" "-style Fusion -reverse file.vmx"; do
  read -ra words <<<"$arguments"
  run "${words[@]}"
  [[ $status == 1 ]] || fail "'$arguments' without a display ended with status $status, not 1"
  [[ -z "$out" ]] || fail "'$arguments' wrote to standard output: $out"
  [[ "$err" == "trellwick: no display to open windows on"* && "$err" != *$'\n'* ]] ||
    fail "'$arguments' without a display wrote: $err"
done
no_display=$err

# A display that is named but has no server behind it, whichever platform Qt tries, is told in the
# same line, with nothing of what Qt and its libraries say on the way (QT_DEBUG_PLUGINS makes that a
# lot); not Qt's abort (status 134).
mkdir -m 700 "$work/runtime"
dead=$(unused_display)
wayland=(XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=no-compositor)
for variables in "DISPLAY=$dead" "QT_QPA_PLATFORM=xcb DISPLAY=$dead" "QT_QPA_PLATFORM=xcb" \
  "${wayland[*]}" "QT_QPA_PLATFORM=wayland ${wayland[*]}" "DISPLAY=$dead ${wayland[*]} QT_DEBUG_PLUGINS=1"; do
  read -ra assignments <<<"$variables"
  run_with "${assignments[@]}" -- file.vmx
  [[ $status == 1 ]] || fail "with $variables the editor ended with status $status, not 1: $err"
  [[ -z "$out" ]] || fail "with $variables the editor wrote to standard output: $out"
  [[ "$err" == "$no_display" ]] || fail "with $variables the editor wrote, not the line without a display: $err"
done

# On a platform that starts, what Qt says while it starts still shows: the editor is still running,
# asking about the missing file, when the time is up.
seconds=3
run_with QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" QT_DEBUG_PLUGINS=1 -- "$work/missing.vmx"
[[ $status == 124 ]] || fail "on the offscreen platform the editor ended with status $status: $err"
[[ "$err" == *libqoffscreen.so* ]] || fail "on the offscreen platform Qt's messages were lost: $err"
echo "PASS"

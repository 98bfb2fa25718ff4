# The executable's answers that need no window, given without a display as over a plain SSH session:
# --help and --version on standard output with status 0, an unknown option on standard error with
# status 2, and files to open stopped by the missing display in one line with status 1, not Qt's abort.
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

# run ARGUMENTS...: runs the editor without a display; sets status, out and err.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$editor" "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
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

for option in -x --frobnicate; do
  run "$option" file.vmx
  [[ $status == 2 ]] || fail "$option ended with status $status, not 2"
  [[ -z "$out" ]] || fail "$option wrote to standard output: $out"
  [[ "$err" == "trellwick: unknown option '$option'"$'\n'"Try 'trellwick --help'." ]] ||
    fail "$option wrote: $err"
done

# After "--", "--help" is a file to open: it needs a display like any other.
for arguments in "file.vmx" "-- --help"; do
  read -ra words <<<"$arguments"
  run "${words[@]}"
  [[ $status == 1 ]] || fail "'$arguments' without a display ended with status $status, not 1"
  [[ -z "$out" ]] || fail "'$arguments' wrote to standard output: $out"
  [[ "$err" == "trellwick: no display to open windows on"* && "$err" != *$'\n'* ]] ||
    fail "'$arguments' without a display wrote: $err"
done
echo "PASS"

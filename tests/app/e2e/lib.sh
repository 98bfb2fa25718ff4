# Helpers of the end-to-end tests, sourced by each: a virtual X server of the test's own, the editor
# started on it, keys pressed as a user presses them, and waits that give up after a time limit.
# Usage of a test: TEST.sh TRELLWICK_EXECUTABLE FIXTURES_FOLDER
set -euo pipefail

editor=$(realpath "$1")
fixtures=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/trellwick-e2e.XXXXXX")
limit=20        # seconds that any one wait may take
poll=0.05       # seconds between two looks at what a wait waits for
key_delay=30    # milliseconds between two key presses
type_delay=20   # milliseconds between two typed characters
xvfb_pid=""
editor_pid=""

cleanup() {
  if [[ -n "$editor_pid" ]]; then kill "$(editor_pid_now)" 2>/dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  # The shell that started the editor writes its exit status into the folder: let it end first (one
  # started again from a subshell is no child of this one, hence the look at the file as well).
  wait 2>/dev/null || true
  local deadline=$((SECONDS + 2))
  while [[ -s "$work/editor.pid" && ! -e "$work/editor.status" ]] && ((SECONDS < deadline)); do sleep "$poll"; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -s "$work/editor.log" ]]; then sed 's/^/  editor: /' "$work/editor.log" >&2; fi
  exit 1
}

# The version of the editor under test, as its --version gives it ("Trellwick VERSION"), and the
# header that its saves begin with.
version=$("$editor" --version) || fail "$editor --version failed"
version=${version#Trellwick }
header="# Edited with Trellwick $version"$'\n\n'

# Starts Xvfb on a display number that it chooses itself and reports once it accepts clients, so that
# tests running at the same time never race for a number; exports DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local deadline=$((SECONDS + limit))
  local number=""
  until [[ -s "$work/display" ]] && read -r number <"$work/display" && [[ "$number" =~ ^[0-9]+$ ]]; do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb gave no display number in ${limit}s"
    sleep "$poll"
  done
  export DISPLAY=":$number"
  # The editor's own state stays in the test's folder.
  export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
  # The desktop's list of recently used files, which opening and saving add to, stays there too.
  export XDG_DATA_HOME="$work/data"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: with no address given, D-Bus would launch a bus for the display (where dbus-x11
  # is installed) and write its address under ~/.dbus. An address of no transport turns that off:
  # connecting to it fails, and nothing is launched.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  # No desktop to take a file dialog from: the panels are Qt's own, which these tests drive.
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORMTHEME
}

# Starts the editor with the given arguments, as the desktop would.
#
# Under the sanitizers, two faults of system libraries that only a real X11 session loads are let
# pass, while everything else still fails the test: the X keyboard library hands strndup a buffer
# without a terminating NUL at start-up, which strict string checks take for an overflow (the
# in-process tests keep those checks on for our own code), and the D-Bus library keeps a buffer to
# the end of the process, which the leak checker reports.
start_editor() {
  if [[ -n "${ASAN_OPTIONS:-}" ]]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
  if [[ -n "${LSAN_OPTIONS:-}" || -n "${ASAN_OPTIONS:-}" ]]; then
    local given
    given=$(sed -En 's/^(.*:)?suppressions=([^:]*).*/\2/p' <<<"${LSAN_OPTIONS:-}")
    { if [[ -n "$given" ]]; then cat "$given"; fi; echo "leak:libdbus-1.so"; } >"$work/lsan.supp"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
  fi
  editor_args=("$@")
  starts=1
  launch_editor
}

# Starts the editor with editor_args. The waits below may run in a command substitution, a subshell,
# where a start made again would change nothing of the test's own variables; so the editor's pid and,
# once it ends, its exit status are kept in files that every shell reads.
launch_editor() {
  rm -f "$work/editor.pid" "$work/editor.status"
  # Its output goes to the log, the starting shell's too: a start made again inside a command
  # substitution must not hold that substitution's output open for as long as the editor runs.
  (
    status=0
    bash -c 'echo $$ >"$0"; exec "$@"' "$work/editor.pid" "$editor" "${editor_args[@]}" || status=$?
    echo "$status" >"$work/editor.status"
  ) >"$work/editor.log" 2>&1 &
  until [[ -s "$work/editor.pid" ]]; do sleep 0.01; done
  editor_pid=$(<"$work/editor.pid")
}

# Prints the pid of the editor now running (or last run), whichever shell started it.
editor_pid_now() {
  if [[ -s "$work/editor.pid" ]]; then cat "$work/editor.pid"; else echo "$editor_pid"; fi
}

# Under heavy load a fresh X server now and then turns a client away: the editor then says it has no
# display and ends. Such a start is made again, twice at most; what the tests test is what follows.
editor_args=()
starts=0
restart_if_turned_away() {
  if [[ -n "$editor_pid" ]]; then editor_pid=$(editor_pid_now); fi
  if [[ -n "$editor_pid" ]] && ! kill -0 "$editor_pid" 2>/dev/null && ((starts < 3)) &&
    grep -q "no display" "$work/editor.log" 2>/dev/null; then
    echo "RETRIED: the editor could not reach the display: $(cat "$work/editor.log")" >&2
    ((starts += 1))
    launch_editor
  fi
}

# Prints the path of fixture $1, a file as a save writes it, with the version of its header line
# ("# Edited with Trellwick @VERSION@") made the editor's.
saved_fixture() {
  mkdir -p "$work/expected"  # a folder of its own, so that the test's folder holds only what the editor made
  sed "1s/@VERSION@/$version/" "$fixtures/$1" >"$work/expected/$1"
  echo "$work/expected/$1"
}

# Starts the editor on a copy of fixture $1, named $2 in the test's folder.
start_editor_on_copy() {
  cp "$fixtures/$1" "$work/$2"
  start_editor "$work/$2"
}

# Prints the id of the first visible document window whose name matches the regular expression $1,
# waiting for one to appear. The panel of a long open has the file's name for its title too; it is
# told apart by its width, far less than a document window's.
panel_width_at_most=500
wait_for_window() {
  local deadline=$((SECONDS + limit)) id width
  while ((SECONDS < deadline)); do
    restart_if_turned_away
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
      if [[ -n "$width" ]] && ((width > panel_width_at_most)); then
        echo "$id"
        return
      fi
    done
    sleep "$poll"
  done
  fail "no window named like '$1' appeared in ${limit}s"
}

# Prints the id of the first visible window of the editor (an alert before any document window).
wait_for_editor_window() {
  local deadline=$((SECONDS + limit)) id
  while ((SECONDS < deadline)); do
    restart_if_turned_away
    id=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n 1)
    if [[ -n "$id" ]]; then
      echo "$id"
      return
    fi
    sleep "$poll"
  done
  fail "the editor showed no window in ${limit}s"
}

# The title that the desktop shows for an alert of the editor about the file named $1 (a regular
# expression): the file's name, then the editor's.
alert_title() {
  echo "^$1 — Trellwick\$"
}

# Prints the id of the editor's question about the file named $1 (a regular expression) that shows
# before any document window, once it is titled with that name.
wait_for_first_question() {
  local id
  id=$(wait_for_editor_window)
  wait_for_name "$id" "$(alert_title "$1")"
  echo "$id"
}

# Prints the id of a visible window of the editor named like the regular expression $1, other than
# window $2, waiting for one to appear. For the editor's alerts: they carry only the newer
# _NET_WM_NAME, which `xdotool search --name` does not look at.
wait_for_dialog() {
  local deadline=$((SECONDS + limit)) id
  while ((SECONDS < deadline)); do
    for id in $(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null || true); do
      [[ "$id" != "${2:-}" && "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]] && echo "$id" && return 0
    done
    sleep "$poll"
  done
  fail "no window named like '$1' appeared in ${limit}s"
}

# Waits until window $1 is named like the regular expression $2.
wait_for_name() {
  local deadline=$((SECONDS + limit)) name=""
  while ((SECONDS < deadline)); do
    name=$(xdotool getwindowname "$1" 2>/dev/null || true)
    [[ "$name" =~ $2 ]] && return 0
    sleep "$poll"
  done
  fail "window $1 is named '$name', not like '$2', after ${limit}s"
}

# Waits until window $1 is no longer shown.
wait_for_unmapped() {
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    local shown
    shown=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null || true)
    grep -qx "$1" <<<"$shown" || return 0
    sleep "$poll"
  done
  fail "window $1 is still shown after ${limit}s"
}

# Presses keys (xdotool names: ctrl+s, Return, alt+k) in window $1, which gets the keyboard first.
press() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers --delay "$key_delay" "$@"
}

# Types key $2 and value $3 into the Key and Value fields of window $1 and presses Add or Replace, as a
# user does with the keyboard. The button's Alt key clicks it a moment later: wait for the edited
# marker before the next step.
add_entry() {
  press "$1" alt+k ctrl+a
  type_text "$1" "$2"
  press "$1" alt+v ctrl+a
  type_text "$1" "$3"
  press "$1" alt+a
}

# Types text into window $1.
type_text() {
  xdotool windowfocus --sync "$1"
  xdotool type --clearmodifiers --delay "$type_delay" "$2"
}

# Waits for the editor to end and checks its exit status is $1.
expect_exit() {
  editor_pid=$(editor_pid_now)
  timeout "$limit" tail --pid="$editor_pid" -f /dev/null || fail "the editor is still running after ${limit}s"
  local deadline=$((SECONDS + limit))
  until [[ -s "$work/editor.status" ]] || ((SECONDS >= deadline)); do sleep "$poll"; done
  local status
  status=$(cat "$work/editor.status" 2>/dev/null || echo "unknown")
  editor_pid=""
  rm -f "$work/editor.pid"
  [[ "$status" == "$1" ]] || fail "the editor ended with status $status, not $1"
}

expect_running() {
  kill -0 "$(editor_pid_now)" 2>/dev/null || fail "the editor has ended"
}

# Waits until file $1 holds the bytes of file $2. A save of a window without the edited marker leaves
# its title as it was, so the title cannot tell that the save has written the file.
expect_same_bytes() {
  local deadline=$((SECONDS + limit))
  until cmp -s "$1" "$2"; do
    ((SECONDS < deadline)) || fail "$(basename "$1") differs from $(basename "$2"):
$(diff <(od -c "$2") <(od -c "$1") | head -n 40)"
    sleep "$poll"
  done
}

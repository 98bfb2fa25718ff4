# One process per session, between real starts of the executable on Qt's offscreen platform.
#
# Under a private session bus of the test's own (dbus-run-session): the first start takes the name
# org.trellwick.Trellwick; a second start, from another folder with a relative path, hands its file
# over and ends with status 0, and the first opens it; a file the first has open gets no second window;
# a file named like an option after "--" is a file; a start while the first does not answer opens its
# own window, and the first, answering later, opens nothing of it; of two starts at once, the files of
# both open; Qt's options reach Qt; a missing file and a start without files do in the first what
# they do at a start. What the first process shows is read through the bus itself: the titles of its
# windows, its layout direction and its style (the read-only properties of
# org.trellwick.Trellwick.Windows), and it is ended by its "quit" action.
#
# Without any bus (an address that leads nowhere), a second start opens its own window.
# Usage: session_hand_over.sh TRELLWICK_EXECUTABLE FIXTURES_FOLDER SKIP_STATUS [bus]
set -euo pipefail
editor=$(realpath "$1")
fixtures=$(realpath "$2")
skip_status=$3
for tool in dbus-run-session:dbus-daemon dbus-send:dbus-bin gdbus:libglib2.0-bin; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "SKIPPED: this machine lacks ${tool%%:*} (${tool#*:})"
    exit "$skip_status"
  fi
done
if [[ "${4:-}" != bus ]]; then
  # The same script again, inside a session bus that ends with it.
  status=0
  dbus-run-session -- bash "$0" "$1" "$2" "$3" bus || status=$?
  exit "$status"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trellwick-session.XXXXXX")
limit=20  # seconds that any one wait may take
poll=0.05
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/*.log; do [[ -s $log ]] && sed "s|^|  $(basename "$log"): |" "$log" >&2; done
  exit 1
}

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$work/runtime"
mkdir -p "$work/one" "$work/two/sub"
for name in one/a.vmx two/sub/b.vmx two/-reverse c.vmx r1.vmx r2.vmx; do cp "$fixtures/machine.vmx" "$work/$name"; done

id=org.trellwick.Trellwick
bus_call() {
  dbus-send --session --print-reply --reply-timeout=5000 --dest="$id" /org/trellwick/Trellwick "$@" 2>"$work/dbus-send.err"
}
# Prints property $1 of the first process: an array's strings one a line, sorted (the process sorts them).
property() {
  bus_call org.freedesktop.DBus.Properties.Get string:$id.Windows string:"$1" | sed -n 's/^.*string "\(.*\)"$/\1/p'
}
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:$id |
    grep -q 'boolean true'
}

# start LOG ARGUMENTS...: starts the editor in the background in the current folder; sets pid.
start() {
  local log=$work/$1.log
  shift
  "$editor" "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
# Waits for the name to be taken.
wait_for_owner() {
  local deadline=$((SECONDS + limit))
  until owned; do
    ((SECONDS < deadline)) || fail "no process took the name $id in ${limit}s"
    sleep "$poll"
  done
}
# Waits until the first process's window titles, one a line, are $1.
wait_for_titles() {
  local deadline=$((SECONDS + limit)) titles=""
  while ((SECONDS < deadline)); do
    titles=$(property Titles || true)
    [[ "$titles" == "$1" ]] && return 0
    sleep "$poll"
  done
  fail "the first process shows windows titled '$(echo $titles)', not '$(echo $1)'"
}
# second LOG ARGUMENTS...: a later start in the current folder, which must end with status 0.
second() {
  local log=$work/$1.log status=0
  shift
  timeout "$limit" "$editor" "$@" >"$log" 2>&1 || status=$?
  [[ $status == 0 ]] || fail "the second start '$*' ended with status $status"
}
# Waits for process $1 to end with status $2.
expect_exit() {
  timeout "$limit" tail --pid="$1" -f /dev/null || fail "process $1 is still running after ${limit}s"
  local status=0
  wait "$1" || status=$?
  [[ $status == "$2" ]] || fail "process $1 ended with status $status, not $2"
}
# dbus-send cannot send the empty containers of ActivateAction: gdbus does.
quit() {
  gdbus call --session --dest "$id" --object-path /org/trellwick/Trellwick \
    --method org.freedesktop.Application.ActivateAction quit '[]' '{}' >/dev/null
}

# The first start, with Qt's options: they reached Qt.
cd "$work/one"
start first -style Fusion -reverse a.vmx
first=$pid
wait_for_owner
wait_for_titles "a.vmx"
[[ "$(property LayoutDirection)" == right-to-left ]] || fail "-reverse did not reach Qt: $(property LayoutDirection)"
[[ "$(property Style)" == fusion ]] || fail "-style Fusion did not reach Qt: $(property Style)"

# From another folder, a relative path; the file opens in the first process. Qt's options of a start
# that hands over are taken too.
cd "$work/two"
second b -style Fusion sub/b.vmx
wait_for_titles $'a.vmx\nb.vmx'
# A file the first has open, spelled another way: no second window.
second a-again ../one/../one/a.vmx
# After "--", a file named like one of Qt's options.
second option-named -- -reverse
wait_for_titles $'-reverse\na.vmx\nb.vmx'
# A name that is not UTF-8 crosses the bus as its bytes: the file of those bytes opens (its title shows
# U+FFFD for the byte), not an alert about a file that is not there.
cp "$fixtures/machine.vmx" "$work/two/$(printf 'caf\351.vmx')"
second latin1 "$(printf 'caf\351.vmx')"
shown=$'-reverse\na.vmx\nb.vmx\ncaf\xef\xbf\xbd.vmx'  # U+FFFD in UTF-8
wait_for_titles "$shown"
kill -0 "$first" 2>/dev/null || fail "the first process has ended"

# While the first does not answer, a later start opens its own window; the first, answering once it
# runs again, opens nothing of what that start opened.
kill -STOP "$first"
start alone "$work/c.vmx"
alone=$pid
if timeout 3 tail --pid="$alone" -f /dev/null; then fail "the start that found no answer ended: $(cat "$work/alone.log")"; fi
kill -CONT "$first"
wait_for_titles "$shown"
sleep 0.5  # what the call it answered late would have opened
wait_for_titles "$shown"
kill "$alone"

# Quit ends the first process; with the name given up, the next start is the first.
quit
expect_exit "$first" 0
owned && fail "the name is still taken after the first process ended"

# Two starts at once: the files of both open, handed over to the one that took the name, or, when it
# was slow to answer, each in its own process.
cd "$work"
start race1 r1.vmx
race1=$pid
start race2 r2.vmx
race2=$pid
wait_for_owner
deadline=$((SECONDS + limit))
while :; do
  titles=$(property Titles || true)
  if [[ "$titles" == $'r1.vmx\nr2.vmx' ]]; then
    break
  fi
  if ((SECONDS > deadline)); then
    # The one that lost the name opened its own: both run, and the first shows its own file.
    kill -0 "$race1" 2>/dev/null && kill -0 "$race2" 2>/dev/null && [[ "$titles" == r[12].vmx ]] ||
      fail "of two starts at once, the first process shows '$(echo $titles)'"
    break
  fi
  sleep "$poll"
done

# A start without files shows the open panel in the first process, as a start does; a missing file is
# told of there, as at a start.
before=$(property Titles | wc -l)
second none
deadline=$((SECONDS + limit))
until (($(property Titles | wc -l) > before)); do
  ((SECONDS < deadline)) || fail "a start without files showed nothing in the first process: '$(echo $(property Titles))'"
  sleep "$poll"
done
second missing "$work/missing.vmx"
deadline=$((SECONDS + limit))
until property Titles | grep -q '^missing\.vmx'; do
  ((SECONDS < deadline)) || fail "no alert about missing.vmx in the first process: '$(echo $(property Titles))'"
  sleep "$poll"
done
for pid in "$race1" "$race2"; do kill "$pid" 2>/dev/null || true; done

# Without any session bus, each start opens its own window: a second start is still running once a
# hand-over would have ended it. Qt's -platform is taken in place of QT_QPA_PLATFORM.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
start no-bus-first -platform offscreen "$work/one/a.vmx"
no_bus_first=$pid
env -u QT_QPA_PLATFORM "$editor" -platform offscreen "$work/one/a.vmx" >"$work/no-bus-second.log" 2>&1 &
no_bus_second=$!
pids+=("$no_bus_second")
if timeout 3 tail --pid="$no_bus_second" -f /dev/null; then
  fail "without a bus, the second start ended: $(cat "$work/no-bus-second.log")"
fi
kill -0 "$no_bus_first" 2>/dev/null || fail "without a bus, the first start ended: $(cat "$work/no-bus-first.log")"
echo "PASS"

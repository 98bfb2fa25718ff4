# Files named on the command line: after "--" a file named "--help" opens in a window of its own; a
# file that does not exist brings up an alert titled with its name, and since no file opened the
# editor ends with status 1 once it is answered.
source "$(dirname "$0")/lib.sh" "$@"
start_display
cd "$work"
cp "$fixtures/machine.vmx" ./--help
start_editor -- --help
window=$(wait_for_window '^--help')
press "$window" ctrl+q
expect_exit 0

start_editor "$work/missing.vmx"
alert=$(wait_for_dialog "$(alert_title 'missing\.vmx')")
press "$alert" Return
expect_exit 1
echo "PASS"

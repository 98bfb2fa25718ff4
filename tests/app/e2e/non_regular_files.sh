# Files that cannot be read, named on the command line before one that can: a named pipe without a
# writer, a device that never ends and a 64 GiB file (a hole, taking no disk space). Each brings up an
# alert of its own, one after the other, without a byte of it read; the editor then opens the good
# file and keeps running. (What each alert says is checked by the platform's and the document's tests.)
source "$(dirname "$0")/lib.sh" "$@"
mkfifo "$work/pipe.vmx"
truncate -s 64G "$work/huge.vmx"
(($(stat -c %b "$work/huge.vmx") < 2048)) || fail "the file system stored the 64 GiB file's hole"
cp "$fixtures/machine.vmx" "$work/machine.vmx"
start_display
start_editor "$work/pipe.vmx" /dev/zero "$work/huge.vmx" "$work/machine.vmx"

shown=""
for name in 'pipe\.vmx' zero 'huge\.vmx'; do  # each alert is titled with its file's name
  alert=$(wait_for_dialog "$(alert_title "$name")" "$shown")
  expect_running
  press "$alert" Return
  wait_for_unmapped "$alert"
  shown=$alert
done
wait_for_window '^machine\.vmx' >/dev/null
expect_running
echo "PASS"

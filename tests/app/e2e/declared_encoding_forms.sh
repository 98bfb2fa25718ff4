# A UTF-16 file with its byte order mark, and a file whose `.ENCODING` key is in capitals: each opens
# with its characters right and no question about its lines, Ctrl+S writes UTF-8 whose one declaring
# entry says UTF-8, and that file opens and saves again the same.
source "$(dirname "$0")/lib.sh" "$@"
start_display
for fixture in utf-16 capital-key; do
  saved=$(saved_fixture "$fixture-saved.vmx")
  start_editor_on_copy "$fixture.vmx" "$fixture.vmx"
  window=$(wait_for_window "^$fixture\\.vmx")
  press "$window" ctrl+s
  wait_for_name "$window" "^$fixture\\.vmx([^*]|\$)"
  expect_same_bytes "$work/$fixture.vmx" "$saved"
  press "$window" ctrl+q
  expect_exit 0

  start_editor "$work/$fixture.vmx"
  window=$(wait_for_window "^$fixture\\.vmx")
  press "$window" ctrl+s
  wait_for_name "$window" "^$fixture\\.vmx([^*]|\$)"
  expect_same_bytes "$work/$fixture.vmx" "$saved"
  press "$window" ctrl+q
  expect_exit 0
done
echo "PASS"

# What Delete removes is what the user sees, with the keyboard alone: an entry added with Return is
# selected, so Alt+D removes it and not the row selected before; the arrow keys move the selection
# and the Delete key in the table removes the row they moved to.
source "$(dirname "$0")/lib.sh" "$@"
printf 'alpha = "1"\ncharlie = "3"\ndelta = "4"\n' >"$work/letters.vmx"
printf '%salpha = "1"\ncharlie = "3"\ndelta = "4"\n' "$header" >"$work/expected1.vmx"
printf '%salpha = "1"\ncharlie = "3"\n' "$header" >"$work/expected2.vmx"
start_display
start_editor "$work/letters.vmx"
window=$(wait_for_window '^letters\.vmx')

# Tab takes the keyboard from the tabs to the filter field, a second Tab to the table; Down selects
# the first row, then the next ones: delta.
press "$window" alt+n Tab Tab Down Down Down
press "$window" alt+k ctrl+a
type_text "$window" 'bravo'
press "$window" alt+v ctrl+a
type_text "$window" '"2"'
press "$window" Return
wait_for_name "$window" '^letters\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^letters\.vmx([^*]|$)'
# A button's Alt key clicks it a moment later, so each step waits for the edited marker it brings.
press "$window" alt+d
wait_for_name "$window" '^letters\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^letters\.vmx([^*]|$)'
expect_same_bytes "$work/letters.vmx" "$work/expected1.vmx"

# The deleted row's index now shows charlie. Alt+K puts the keyboard in the Key field, Shift+Tab back
# in the table, where Down moves on to delta, which the Delete key removes.
press "$window" alt+k shift+Tab Down Delete
wait_for_name "$window" '^letters\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^letters\.vmx([^*]|$)'
expect_same_bytes "$work/letters.vmx" "$work/expected2.vmx"
echo "PASS"

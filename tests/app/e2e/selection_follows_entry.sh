# The selection stays on the entry the user selected: with the keyboard alone, select a row, add an
# entry that sorts before it, and Delete removes the selected entry, not the one that took its row.
source "$(dirname "$0")/lib.sh" "$@"
printf 'alpha = "1"\ncharlie = "3"\ndelta = "4"\n' >"$work/letters.vmx"
printf '%salpha = "1"\nbravo = "2"\ncharlie = "3"\n' "$header" >"$work/expected.vmx"
start_display
start_editor "$work/letters.vmx"
window=$(wait_for_window '^letters\.vmx')

# Tab takes the keyboard from the tabs to the filter field, a second Tab to the table; Down selects
# the first row, then the next ones.
press "$window" alt+e Tab Tab Down Down Down
add_entry "$window" 'bravo' '"2"'
wait_for_name "$window" '^letters\.vmx\*'
# A button's Alt key clicks it a moment later, so each step waits for the edited marker it brings.
press "$window" ctrl+s
wait_for_name "$window" '^letters\.vmx([^*]|$)'
press "$window" alt+d
wait_for_name "$window" '^letters\.vmx\*'
press "$window" ctrl+s
wait_for_name "$window" '^letters\.vmx([^*]|$)'
expect_same_bytes "$work/letters.vmx" "$work/expected.vmx"
echo "PASS"

# Changes one entry and adds another with the keyboard; Quit asks about the unsaved change and Escape
# (Cancel) keeps the editor open; Ctrl+S saves, Ctrl+Q quits; the file holds exactly what a save writes.
# Each step waits for what it brings about (the edited marker, the question, the file saved) before
# the next begins.
source "$(dirname "$0")/lib.sh" "$@"
start_display
start_editor_on_copy machine.vmx machine.vmx
window=$(wait_for_window '^machine\.vmx')

add_entry "$window" 'bios.bootDelay' '"5000"'
wait_for_name "$window" '^machine\.vmx\*'

press "$window" ctrl+q
question=$(wait_for_dialog "$(alert_title 'machine\.vmx')" "$window")
press "$question" Escape
wait_for_unmapped "$question"
expect_running
expect_same_bytes "$work/machine.vmx" "$fixtures/machine.vmx"

# Saved first, so that the second entry's edited marker shows that it was added.
press "$window" ctrl+s
wait_for_name "$window" '^machine\.vmx([^*]|$)'
add_entry "$window" 'ethernet0.present' '"TRUE"'
wait_for_name "$window" '^machine\.vmx\*'

press "$window" ctrl+s
wait_for_name "$window" '^machine\.vmx([^*]|$)'
press "$window" ctrl+q
expect_exit 0
expect_same_bytes "$work/machine.vmx" "$(saved_fixture machine-saved.vmx)"
echo "PASS"
